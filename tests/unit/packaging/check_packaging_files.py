#!/usr/bin/env python3
"""Checks the packaging files without building a package: debian/ parses and names the
version the build has, the manual pages render without a warning and describe every option
the programs' --help lists, and the service's unit reads only settings its file defines."""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(command, cwd=None, env=None):
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)


def check_debian_folder(source, version):
    changelog = run(["dpkg-parsechangelog", "-l", "debian/changelog", "-S", "Version"], cwd=source)
    check(changelog.returncode == 0, f"debian/changelog does not parse: {changelog.stderr}")
    check(changelog.stdout.strip() == version,
          f"debian/changelog is at {changelog.stdout.strip()!r}, the build at {version!r}")
    # dh_listpackages reads debian/control and the compat level as the package build does.
    packages = run(["dh_listpackages"], cwd=source)
    check(packages.returncode == 0, f"dh_listpackages fails: {packages.stderr}")
    check(sorted(packages.stdout.split()) == ["quillfern", "quillfern-account-server"],
          f"debian/control names the packages {packages.stdout.split()}")
    metainfo = ElementTree.parse(os.path.join(source, "data/net.quillfern.Browser.metainfo.xml"))
    newest = metainfo.find("releases/release")
    check(newest is not None and newest.get("version") == version,
          f"the metainfo's newest release is {newest.get('version') if newest is not None else None}, "
          f"the build's version {version}")


def roff_text(path):
    """The manual page's source with dashes and font changes as a reader sees them."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    return re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))


def check_manual(program, manual, version):
    name = os.path.basename(program)
    quiet = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    # As lintian renders it: every groff warning is a fault of the page.
    rendered = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", manual], env=quiet)
    check(rendered.returncode == 0 and rendered.stderr == "",
          f"{manual} renders with warnings: {rendered.stderr.strip()}")
    text = roff_text(manual)
    check(f'"Quillfern {version}"' in text.splitlines()[0], f"{manual} does not name {version}")
    # Without a display: both must answer before anything needs one.
    headless = {key: value for key, value in os.environ.items()
                if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    shown = run([program, "--version"], env=headless)
    check(shown.returncode == 0 and shown.stdout == f"{name} {version}\n",
          f"{name} --version answers {shown.returncode} {shown.stdout!r} {shown.stderr!r}")
    helped = run([program, "--help"], env=headless)
    check(helped.returncode == 0 and helped.stdout.strip() != "",
          f"{name} --help answers {helped.returncode} {helped.stderr!r}")
    options = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", helped.stdout))
    check(len(options) >= 4, f"{name} --help lists only {sorted(options)}")
    for option in sorted(options):
        check(re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", text),
              f"{manual} does not describe {option} of {name} --help")


def check_unit(unit, settings):
    with open(unit, encoding="utf-8") as file:
        lines = file.read().replace("\\\n", " ").splitlines()
    with open(settings, encoding="utf-8") as file:
        defined = {line.split("=", 1)[0] for line in file
                   if re.match(r"^[A-Z_]+=", line)}
    start = [line for line in lines if line.startswith("ExecStart=")]
    check(len(start) == 1, f"{unit} has {len(start)} ExecStart lines")
    used = set(re.findall(r"\$\{?([A-Z_]+)\}?", " ".join(start)))
    check(used and used <= defined,
          f"the unit uses {sorted(used)}, {settings} defines {sorted(defined)}")
    check(any(line.startswith("EnvironmentFile=") and
              line.endswith("/quillfern-account-server/" + os.path.basename(settings))
              for line in lines),
          f"{unit} does not read {os.path.basename(settings)}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("source", "version", "browser", "server", "browser-manual", "server-manual",
                   "server-unit", "server-settings"):
        parser.add_argument(f"--{option}", required=True)
    arguments = parser.parse_args()
    check_debian_folder(arguments.source, arguments.version)
    check_manual(arguments.browser, arguments.browser_manual, arguments.version)
    check_manual(arguments.server, arguments.server_manual, arguments.version)
    check_unit(arguments.server_unit, arguments.server_settings)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("packaging files ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
