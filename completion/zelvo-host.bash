# bash completion for zelvo-host                           -*- shell-script -*-
#
# The options, their values and the commands are read from `zelvo-host --help` itself, so that
# the completion offers what the program takes, no more and no less. A value named DIR completes
# folders, one named FILE or PATH completes files, and the words in lower case in a value's name
# ("native|dll|PATH") are offered as they are. After the command come its arguments: files.

# The entries of one part of the help ("Options:", "Subcommands:"), up to the next heading: the
# lines indented by two blanks (a longer indent continues an entry's text).
_zelvo_host_part()
{
    awk -v part="$2" '$0 == part { on = 1; next } /^[^ ]/ { on = 0 } on && /^  [^ ]/' <<<"$1"
}

# The value's name of an option, as the help shows it ("DIR", "native|dll|PATH", "[=FILE]"), or
# nothing for a flag.
_zelvo_host_value()
{
    _zelvo_host_part "$1" "Options:" | awk -v option="$2" '
        { n = split($1, names, ","); for (i = 1; i <= n; i++) if (names[i] == option) { print $2; exit } }' |
        grep -v '^\[[^=]' || true
}

_zelvo_host()
{
    local cur prev words cword split
    _init_completion -s || return

    local help
    help=$(LC_ALL=C "$1" --help 2>/dev/null) || return
    local options commands
    options=$(_zelvo_host_part "$help" "Options:" | awk '{ n = split($1, names, ","); for (i = 1; i <= n; i++) if (names[i] ~ /^-/) print names[i] }')
    commands=$(_zelvo_host_part "$help" "Subcommands:" | awk '{ print $1 }')

    # A value: of the option before it, or after its "=".
    local value
    if [[ $prev == -* ]]; then
        value=$(_zelvo_host_value "$help" "$prev")
        # An optional value is given only after "=".
        if [[ $value == \[=* ]]; then
            $split || value=""
            value=${value#[=}
            value=${value%]}
        fi
        if [[ -n $value ]]; then
            local word
            for word in ${value//|/ }; do
                [[ $word == *[[:upper:]]* ]] || COMPREPLY+=($(compgen -W "$word" -- "$cur"))
            done
            case $value in
                *DIR*) _filedir -d ;;
                *FILE* | *PATH*) _filedir ;;
            esac
            return
        fi
    fi
    $split && return

    # The command, when one is given already: its arguments are files, and options may follow.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            [[ ${words[i]} == *=* ]] && continue
            value=$(_zelvo_host_value "$help" "${words[i]}")
            [[ -n $value && $value != \[=* ]] && ((i++))
        elif grep -qxF -- "${words[i]}" <<<"$commands"; then
            command=${words[i]}
            break
        fi
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -n $command ]]; then
        _filedir
    else
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
} &&
    complete -F _zelvo_host zelvo-host

# ex: filetype=sh
