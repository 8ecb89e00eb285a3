#!/usr/bin/env python3
"""Runs every command of docs/office-setup.md, as written, against a throwaway server.

    tests/docs/office-setup-test.py [TRQ05]

TRQ05 is the program to run as `trq05` (default: the one on PATH). The server is the one
TRQ05_TEST_PG names (scripts/with-postgres starts one); without it the test is skipped (exit 77),
except under CI, where it fails.

The document's fenced blocks are read in order:
  ```sh settings   the variables the reader sets; the block runs as written, then this test's
                   own values (the throwaway server's address) follow it.
  ```sh            runs in bash -e, after the settings, in one working folder all blocks share,
                   with HOME a folder of the administrator's.
  ```sh home=NAME  the same, with HOME a folder of NAME's own (a clerk's machine).
  ```sh needs=PATH run only when the repository holds PATH (an example file the block reads),
                   which is copied into the working folder first.
  ```sh skip       shown, not run.
Other blocks (```sql, ```ini) are reading matter. Each block runs in a shell of its own, so a
block may only use the settings' variables and the files earlier blocks left.

When the package is not installed, paths of the installed files (/usr/share/trq05/…,
/usr/share/applications/trq05.desktop) are read from the source tree instead.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOC = os.path.join(ROOT, "docs", "office-setup.md")
DATABASES = ("trq05", "trq05_restore_test")
ROLE = "trq05_clerk"


def blocks(text):
    """Yields (info words, body) for each fenced block."""
    for m in re.finditer(r"^```([^\n`]*)\n(.*?)^```\s*$", text, re.S | re.M):
        yield m.group(1).split(), m.group(2)


def conninfo_fields(conninfo):
    return dict(part.split("=", 1) for part in conninfo.split() if "=" in part)


def run_sql(env, dbname, sql):
    subprocess.run(["psql", "-X", "-q", "-d", dbname, "-c", sql], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def clean_server(env):
    """Drops what the document makes, so that the test can run again on the same server."""
    for db in DATABASES:
        subprocess.run(["dropdb", "--if-exists", db], env=env, check=True)
    run_sql(env, "postgres", f"DROP ROLE IF EXISTS {ROLE}")


def main():
    conninfo = os.environ.get("TRQ05_TEST_PG")
    if not conninfo:
        print("office-setup-test: TRQ05_TEST_PG is not set (run under scripts/with-postgres)",
              file=sys.stderr)
        return 1 if os.environ.get("CI") else 77
    server = conninfo_fields(conninfo)

    work = tempfile.mkdtemp(prefix="trq05-office-setup-")
    try:
        return run_document(server, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_document(server, work):
    bin_dir = os.path.join(work, "bin")
    cwd = os.path.join(work, "cwd")
    os.makedirs(bin_dir)
    os.makedirs(cwd)
    if len(sys.argv) > 1:
        os.symlink(os.path.abspath(sys.argv[1]), os.path.join(bin_dir, "trq05"))

    env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    env.pop("TRQ05_TEST_PG", None)
    # The machine has no display: the program's desktop is never opened here.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    overrides = (f"export PGHOST={server.get('host', '127.0.0.1')} "
                 f"PGPORT={server.get('port', '5432')} PGUSER={server.get('user', 'postgres')}\n")

    admin_env = dict(env, PGHOST=server.get("host", "127.0.0.1"),
                     PGPORT=server.get("port", "5432"), PGUSER=server.get("user", "postgres"),
                     PGDATABASE="postgres", PGOPTIONS="-c client_min_messages=warning")
    clean_server(admin_env)

    installed = os.path.exists("/usr/share/trq05/postgresql-setup.sql")
    mapping = {} if installed else {
        "/usr/share/trq05/": os.path.join(ROOT, "data") + "/",
        "/usr/share/applications/trq05.desktop": os.path.join(ROOT, "data", "trq05.desktop"),
    }

    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    settings = None
    ran = 0
    try:
        for info, body in blocks(text):
            if not info or info[0] != "sh":
                continue
            words = info[1:]
            if "settings" in words:
                settings = body + overrides
                continue
            if settings is None:
                print("office-setup-test: a command comes before the settings block",
                      file=sys.stderr)
                return 1
            if "skip" in words:
                print("--- skipped:\n" + body, end="")
                continue
            needs = [w[len("needs="):] for w in words if w.startswith("needs=")]
            missing = [n for n in needs if not os.path.exists(os.path.join(ROOT, n))]
            if missing:
                print(f"--- skipped (no {', '.join(missing)} yet):\n" + body, end="")
                continue
            for n in needs:
                shutil.copy(os.path.join(ROOT, n), cwd)
            home = "admin"
            for w in words:
                if w.startswith("home="):
                    home = w[len("home="):]
            home_dir = os.path.join(work, "homes", home)
            os.makedirs(home_dir, exist_ok=True)
            script = body
            for old, new in mapping.items():
                script = script.replace(old, new)
            print(f"--- running (HOME={home}):\n" + body, end="", flush=True)
            result = subprocess.run(["bash", "-e", "-c", settings + script], cwd=cwd,
                                    env=dict(env, HOME=home_dir, XDG_DATA_HOME=""),
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            print(result.stdout, end="")
            if result.returncode != 0:
                print(f"office-setup-test: the block above failed (exit {result.returncode})",
                      file=sys.stderr)
                return 1
            if home != "admin" and "superuser" in result.stdout:
                print("office-setup-test: a clerk's program connected as a superuser",
                      file=sys.stderr)
                return 1
            ran += 1
    finally:
        clean_server(admin_env)
    if settings is None or ran == 0:
        print("office-setup-test: the document has no settings or no commands", file=sys.stderr)
        return 1
    print(f"office-setup-test: {ran} blocks ran as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
