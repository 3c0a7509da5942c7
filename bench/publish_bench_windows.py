#!/usr/bin/python3
"""Publishing throughput of the Windows program under wine against a plain
libcurl upload built from the same library, also under wine.

Starts the local distribution server and one wineserver, then in several
rounds publishes a 256 MiB program file with
`parone-deploy-cli.exe publish` and uploads the same file with
`curl_upload.exe`, alternating, and prints the throughputs of the medians
and their ratio, what the tool's SHA-256 costs by itself under wine, and what
starting a Windows program under wine costs by itself. The plain upload runs twice a round: as curl_easy_perform does it
(the peer the tool is held to), and with --short-waits, the library driven
the way the tool drives it, without curl_easy_perform's waits of up to a
second. The work folder (the file and the server's home) lies under TMPDIR.
Run after scripts/build-windows.sh:
    /usr/bin/python3 bench/publish_bench_windows.py [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from publish_bench import DEMO_PASSWORD, DEMO_PASSWORD_URL, MIB, UPLOAD_DIR_URL, compare, make_program, start_server, timed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-windows")
CLI = os.path.join(BUILD, "bin", "parone-deploy-cli.exe")
CURL_UPLOAD = os.path.join(BUILD, "bench", "curl_upload.exe")
SHA256_SPEED = os.path.join(BUILD, "bench", "sha256_speed.exe")
SAMPLE = os.path.join(BUILD, "fixtures", "sample64.exe")
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    work = tempfile.mkdtemp(prefix="parone_bench_win_")
    env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wine"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", PARONE_DEPLOY_FTP_PASSWORD=DEMO_PASSWORD)
    subprocess.run(["sh", os.path.join(ROOT, "tools", "wine_session.sh"), "start",
                    env["WINEPREFIX"], WINE64, WINESERVER], check=True, env=env)
    server, ftp, http = start_server(os.path.join(work, "home"))
    try:
        big = os.path.join(work, "big.exe")
        size = 256 * MIB
        make_program(SAMPLE, big, size)
        publish = [WINE64, CLI, "publish", "--yes", "--passive",
                   "--server", f"127.0.0.1:{ftp}:{http}", windows_path(big)]
        target = f"ftp://sdc1:{DEMO_PASSWORD_URL}@127.0.0.1:{ftp}/{UPLOAD_DIR_URL}/plain.exe"
        peers = {
            "curl_upload.exe": [WINE64, CURL_UPLOAD, windows_path(big), target],
            "curl_upload.exe --short-waits": [WINE64, CURL_UPLOAD, "--short-waits",
                                              windows_path(big), target],
        }
        start_cost = [timed([WINE64, CLI, "--help"], env) for _ in range(5)]
        print(f"under wine, 256 MiB, {rounds} rounds, work folder in {os.path.dirname(work)}:")
        compare(rounds, size, "parone-deploy-cli.exe publish", publish, peers, env)
        # Every publish hashes what it sends with the system's CNG, which
        # under wine is wine's own code, not Windows'.
        print("  the tool's SHA-256 alone (CNG as wine provides it):", subprocess.run(
            [WINE64, SHA256_SPEED], check=True, capture_output=True, text=True, env=env).stdout.strip())
        print(f"  starting a program under wine (--help): median "
              f"{statistics.median(start_cost) * 1000:.0f} ms of 5")
    finally:
        server.stdin.close()
        server.terminate()
        server.wait()
        subprocess.run(["sh", os.path.join(ROOT, "tools", "wine_session.sh"), "stop",
                        env["WINEPREFIX"], WINE64, WINESERVER], env=env)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
