#!/usr/bin/env python3
"""Adds an HTTP archive to tests/recordings/ as a test case: it is replayed here, without the
network, and the answer and exit code it gives now are stored in it as the ones it must give.

  scripts/add-recording.py FILE.har [LINK]   a user's recording, or a browser's (then give LINK)
  scripts/add-recording.py --scenario NAME   records the emulator's scenario first

Replay it with the mended plug-in: what it answers now is what the test will hold it to. The
archive only supplies the exchanges: the command is always `resolve LINK`, with an http(s) LINK.

Environment: ZT_HOST and ZT_SERVICE name the zelvo-host and zelvo-service to use (default: the
native build's, in build/native).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The emulator's list of scenarios, read as the end-to-end cases read it; after the standard
# library on the path, so that no script of that folder stands in for a module of it.
sys.path.append(os.path.join(ROOT, "tests", "e2e"))
import scenarios

BUILD = os.path.join(ROOT, "build", "native")
HOST = os.environ.get("ZT_HOST", os.path.join(BUILD, "host", "zelvo-host"))
SERVICE = os.environ.get("ZT_SERVICE", os.path.join(BUILD, "service", "zelvo-service"))
RECORDINGS = os.path.join(ROOT, "tests", "recordings")
# What zelvo-host reads of an archive at most: its size, levels of nesting and values.
SIZE_LIMIT = 64 << 20
DEPTH_LIMIT = 32
VALUE_LIMIT = 1000000


def fresh_env(folder):
    """No options, cache or Wine prefix of the user's: a case starts from nothing."""
    return dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                XDG_CACHE_HOME=os.path.join(folder, "cache"))


def in_own_network(command):
    """The command in a network namespace of its own where that is allowed, so that a request
    the replay should not make could not leave the machine either."""
    try:
        if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode == 0:
            return ["unshare", "-rn"] + command
    except OSError:
        pass
    return command


def record_scenario(name, har, folder):
    for scenario in scenarios.listed(SERVICE):
        if scenario["name"] != name:
            continue
        service = subprocess.Popen([SERVICE, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        try:
            address = service.stdout.readline().split()[-1]
            answer = ["--captcha-answer", scenario["captcha"]] if "captcha" in scenario else []
            subprocess.run([HOST, "--service-at", address, "--record", har] + answer
                           + ["resolve", scenarios.link_with_password(scenario)],
                           env=fresh_env(folder), capture_output=True, timeout=120)
        finally:
            service.terminate()
            service.wait(timeout=10)
        return
    sys.exit("add-recording: the emulator has no scenario %r (zelvo-service --list)" % name)


def resolve_command(command):
    """The command, when it is the one a case may hold: resolve, and a web link; else nothing. An
    archive is untrusted: its words must not become options of zelvo-host."""
    if (isinstance(command, list) and len(command) == 2 and command[0] == "resolve"
            and isinstance(command[1], str) and re.match(r"https?://", command[1])):
        return command
    return None


def shape_problem(text):
    """What makes the text too costly to read, in zelvo-host's words, or nothing. As zelvo-host
    does before it parses, in the text outside strings: more than 32 levels of nesting, or more
    than a million values (a string, an opening bracket, a comma: each costs memory, and past a
    million a file of 64 MiB could take gigabytes)."""
    # In a string only a quote and a backslash matter, and a backslash takes the letter after it:
    # with those pairs blotted out, a string is a quote, other letters, and a quote, or the end of
    # the text. (Outside strings a backslash is no JSON: the parser refuses it where it stands.)
    bare = text.replace("\\\\", "__").replace('\\"', "__")
    depth = values = 0
    for token in re.finditer(r'"[^"]*"?|[][{},]', bare):
        mark = bare[token.start()]
        if mark in "[{":
            depth += 1
            if depth > DEPTH_LIMIT:
                return "is nested deeper than an HTTP archive goes"
        elif mark in "]}":
            depth -= 1
            # A bracket closed that was never opened is the parser's to refuse; so the loop never
            # takes more turns than twice the values.
            if depth < 0:
                return None
        if mark not in "]}":
            values += 1
            if values > VALUE_LIMIT:
                return "holds more values than an HTTP archive of a job does"
    return None


def read_archive(source):
    """The archive at source as JSON that the rest may take as an HTTP archive: a "log" object whose
    "entries" are objects, each with a request object; what is none ends the script in one line."""
    # zelvo-host reads no larger archive, nor one that would cost it more to read.
    try:
        with open(source, "rb") as f:
            data = f.read(SIZE_LIMIT + 1)
    except OSError as error:
        sys.exit("add-recording: cannot read %s: %s" % (source, error.strerror))
    if len(data) > SIZE_LIMIT:
        sys.exit("add-recording: %s is larger than 64 MiB" % source)

    def refuse(why):
        sys.exit("add-recording: %s is not an HTTP archive: %s" % (source, why))
    try:
        text = data.decode("utf-8")
    except ValueError as error:
        refuse(error)
    del data
    problem = shape_problem(text)
    if problem:
        sys.exit("add-recording: %s %s" % (source, problem))
    try:
        har = json.loads(text)
    except ValueError as error:
        refuse(error)
    # JSON's escapes can write half of a UTF-16 pair, which is no letter, and no UTF-8 holds.
    try:
        json.dumps(har, ensure_ascii=False).encode("utf-8")
    except UnicodeEncodeError as error:
        refuse("a text holds \\u%04x, half of a UTF-16 pair" % ord(error.object[error.start]))
    if not isinstance(har, dict) or not isinstance(har.get("log"), dict):
        refuse('"log" is missing or not an object')
    if not isinstance(har["log"].get("entries"), list):
        refuse('"entries" is missing or not a list')
    for number, entry in enumerate(har["log"]["entries"], 1):
        if not isinstance(entry, dict):
            refuse("entry %d is not an object" % number)
        if not isinstance(entry.get("request"), dict):
            refuse("entry %d: its request is not an object" % number)
        if not isinstance(entry["request"].get("postData") or {}, dict):
            refuse("entry %d: its request's postData is not an object" % number)
    return har


def write_whole(target, text):
    """Writes the text as the file target: whole, or not at all. It goes into a file of its own
    beside target first, which then takes target's name: a disk that fills up, or an interruption,
    leaves target as it was and no file of the script's behind."""
    try:
        os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
        descriptor, staged = tempfile.mkstemp(prefix=".add-recording-", suffix=".tmp",
                                              dir=os.path.dirname(os.path.abspath(target)))
    except OSError as error:
        sys.exit("add-recording: cannot write %s: %s" % (target, error.strerror))
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as f:
            # A case is a file of the sources, readable as the user's other new files are.
            mask = os.umask(0)
            os.umask(mask)
            os.fchmod(f.fileno(), 0o666 & ~mask)
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(staged, target)
    except BaseException as error:
        os.unlink(staged)
        if isinstance(error, OSError):
            sys.exit("add-recording: cannot write %s: %s" % (target, error.strerror))
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("archive", nargs="?", help="the HTTP archive (.har)")
    parser.add_argument("link", nargs="?", help="the link to resolve, when the archive does not say")
    parser.add_argument("--scenario", help="record this scenario of the emulator instead")
    parser.add_argument("--name", help="the case's name in tests/recordings/ (default: the file's or scenario's)")
    parser.add_argument("--captcha-answer", help="the captcha answer, when the archive holds none")
    parser.add_argument("--into", default=RECORDINGS, help="the folder of the cases (default: tests/recordings)")
    parser.add_argument("--force", action="store_true",
                        help="replace a case of that name, and keep a replay that missed a request")
    options = parser.parse_args()
    if bool(options.archive) == bool(options.scenario):
        parser.error("give an archive or --scenario NAME")
    for program, variable in [(HOST, "ZT_HOST")] + ([(SERVICE, "ZT_SERVICE")] if options.scenario else []):
        if not os.access(program, os.X_OK):
            sys.exit("add-recording: %s is not built (build the native preset, or set %s)" % (program, variable))

    with tempfile.TemporaryDirectory() as folder:
        source = options.archive
        if options.scenario:
            source = os.path.join(folder, "recorded.har")
            record_scenario(options.scenario, source, folder)
        har = read_archive(source)
        log = har["log"]
        entries = log["entries"]
        # A post recorded without its body would be answered whatever the plug-in posts.
        if not options.force and any(
                entry["request"].get("method") == "POST" and not (entry["request"].get("postData") or {}).get("text")
                for entry in entries):
            sys.exit("add-recording: a post in %s has no recorded body to hold the plug-in's post to "
                     "(--force adds it anyway)" % source)
        command = resolve_command(["resolve", options.link] if options.link else log.get("_command"))
        if not command:
            sys.exit("add-recording: give LINK, an http(s) link: the archive names no job to resolve")
        if options.captcha_answer:
            log["_captchaAnswers"] = [options.captcha_answer]
        log.pop("_expected", None)
        name = options.name or options.scenario or os.path.splitext(os.path.basename(source))[0]
        target = os.path.join(options.into, name + ".har")
        if os.path.exists(target) and not options.force:
            sys.exit("add-recording: %s exists (--force replaces it, or give --name)" % target)
        staged = os.path.join(folder, "staged.har")
        write_whole(staged, json.dumps(har, indent=2, ensure_ascii=False) + "\n")
        replay = subprocess.run(in_own_network([HOST, "--replay", staged] + command), env=fresh_env(folder),
                                capture_output=True, text=True, timeout=120)
        if replay.returncode in (64, 70) or ("not recorded:" in replay.stderr and not options.force):
            sys.stderr.write(replay.stderr)
            sys.exit("add-recording: the replay ended with exit %d; nothing was added" % replay.returncode)
        log["_expected"] = {"command": command, "stdout": replay.stdout, "exit": replay.returncode}
        write_whole(target, json.dumps(har, indent=2, ensure_ascii=False) + "\n")
    sys.stderr.write(replay.stderr)
    sys.stderr.flush()
    shown = os.path.relpath(target, ROOT) if os.path.abspath(target).startswith(ROOT + os.sep) else target
    print("%s: %s gives exit %d%s" % (shown, " ".join(command), replay.returncode,
                                       ", answer " + replay.stdout.strip() if replay.stdout else ", no answer"))


if __name__ == "__main__":
    main()
