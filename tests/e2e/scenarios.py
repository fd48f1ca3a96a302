"""The emulator's scenarios, as `zelvo-service --list` gives them. It needs nothing of the cases'
environment, so that scripts/add-recording.py reads the list through it too; it holds no cases."""
import subprocess


def listed(service):
    """Every scenario of the emulator at the path `service`, in its order: a dict of its name and
    link; its password, captcha and mirror where the list has them; and file, the name of its
    file, where its page leads to that file."""
    listing = subprocess.run([service, "--list"], capture_output=True, text=True, check=True).stdout
    scenarios = []
    for line in listing.splitlines():
        fields, _, file_name = line.partition(" name=")
        name, link, *extra = fields.split(" ")
        scenario = dict(name=name, link=link)
        if file_name:
            scenario["file"] = file_name
        scenario.update(field.split("=", 1) for field in extra)
        scenarios.append(scenario)
    return scenarios


def link_with_password(scenario):
    """The scenario's link, with its password in it where it has one, as a user gives it."""
    if "password" not in scenario:
        return scenario["link"]
    return scenario["link"].replace("://", "://%s@" % scenario["password"], 1)
