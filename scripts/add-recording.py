#!/usr/bin/env python3
"""Adds an HTTP archive to tests/recordings/ as a test case: it is replayed here, without the
network, and the answer and exit code it gives now are stored in it as the ones it must give.

  scripts/add-recording.py FILE.har [LINK]   a user's recording, or a browser's (then give LINK)
  scripts/add-recording.py --scenario NAME   records the emulator's scenario first

Replay it with the mended plug-in: what it answers now is what the test will hold it to.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "native")
HOST = os.environ.get("ZT_HOST", os.path.join(BUILD, "host", "zelvo-host"))
SERVICE = os.environ.get("ZT_SERVICE", os.path.join(BUILD, "service", "zelvo-service"))
RECORDINGS = os.path.join(ROOT, "tests", "recordings")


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
    listed = subprocess.run([SERVICE, "--list"], capture_output=True, text=True, check=True).stdout
    for line in listed.splitlines():
        fields = line.split(" name=")[0].split(" ")
        if fields[0] != name:
            continue
        extra = dict(field.split("=", 1) for field in fields[2:])
        link = fields[1]
        if "password" in extra:
            link = link.replace("://", "://%s@" % extra["password"], 1)
        service = subprocess.Popen([SERVICE, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        try:
            address = service.stdout.readline().split()[-1]
            answer = ["--captcha-answer", extra["captcha"]] if "captcha" in extra else []
            subprocess.run([HOST, "--service-at", address, "--record", har] + answer + ["resolve", link],
                           env=fresh_env(folder), capture_output=True, timeout=120)
        finally:
            service.terminate()
            service.wait(timeout=10)
        return
    sys.exit("add-recording: the emulator has no scenario %r (zelvo-service --list)" % name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("archive", nargs="?", help="the HTTP archive (.har)")
    parser.add_argument("link", nargs="?", help="the link to resolve, when the archive does not say")
    parser.add_argument("--scenario", help="record this scenario of the emulator instead")
    parser.add_argument("--name", help="the case's name in tests/recordings/ (default: the file's or scenario's)")
    parser.add_argument("--captcha-answer", help="the captcha answer, when the archive holds none")
    options = parser.parse_args()
    if bool(options.archive) == bool(options.scenario):
        parser.error("give an archive or --scenario NAME")

    with tempfile.TemporaryDirectory() as folder:
        source = options.archive
        if options.scenario:
            source = os.path.join(folder, "recorded.har")
            record_scenario(options.scenario, source, folder)
        with open(source, encoding="utf-8") as f:
            har = json.load(f)
        log = har["log"]
        command = log.get("_command") or (["resolve", options.link] if options.link else None)
        if not command:
            sys.exit("add-recording: the archive does not say which link it resolved: give LINK")
        if options.captcha_answer:
            log["_captchaAnswers"] = [options.captcha_answer]
        log.pop("_expected", None)
        name = options.name or options.scenario or os.path.splitext(os.path.basename(source))[0]
        target = os.path.join(RECORDINGS, name + ".har")
        staged = os.path.join(folder, "staged.har")
        with open(staged, "w", encoding="utf-8") as f:
            json.dump(har, f, indent=2, ensure_ascii=False)
        replay = subprocess.run(in_own_network([HOST, "--replay", staged] + command), env=fresh_env(folder),
                                capture_output=True, text=True, timeout=120)
        log["_expected"] = {"command": command, "stdout": replay.stdout, "exit": replay.returncode}
        os.makedirs(RECORDINGS, exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            json.dump(har, f, indent=2, ensure_ascii=False)
            f.write("\n")
    sys.stderr.write(replay.stderr)
    sys.stderr.flush()
    print("%s: %s gives exit %d%s" % (os.path.relpath(target, ROOT), " ".join(command), replay.returncode,
                                       ", answer " + replay.stdout.strip() if replay.stdout else ", no answer"))


if __name__ == "__main__":
    main()
