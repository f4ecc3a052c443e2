#!/usr/bin/env bash
# The one entry point for developers and CI:
#   ./wek.sh test            install what is missing, build, run every test
#   ./wek.sh demo            build and start the demo server and the client
#   ./wek.sh fuzz [seconds]  run every fuzz target (default 60 seconds each)
#   ./wek.sh sanitize        build and run the tests with ASan and UBSan, then
#                            each test program once more as a whole, shuffled
#   ./wek.sh tsan            build and run the tests that start threads under
#                            ThreadSanitizer, also each program shuffled
#   ./wek.sh bench           build and run the benchmarks
#   ./wek.sh package         build the Debian packages wek and wek-demo-server
#                            into build-package/packages and check them with
#                            lintian and appstreamcli
#   ./wek.sh soak [minutes] [seed]
#                            run the ASan+UBSan client under Xvfb against the
#                            demo server with seeded random input (default 10
#                            minutes, a fresh seed); the same seed replays a run
# The builds are the presets of CMakePresets.json, which an IDE opens as well.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

# qt6-translations-l10n: Qt's own texts (dialogs, standard buttons) in the
# client's language; the tests check the German ones. The last line serves the
# accessibility test, which reads the client through the accessibility bus
# under an X server and a session bus of its own, and the window manager test,
# which places the main window under openbox.
PACKAGES=(cmake ninja-build g++ libtsan2 clang libclang-rt-14-dev
          qt6-base-dev libgl-dev libcurl4-openssl-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libcpp-httplib-dev libsqlite3-dev libpugixml-dev libxml2-dev
          libsodium-dev qt6-translations-l10n
          xvfb xauth dbus at-spi2-core python3-pyatspi openbox)
DEMO_PACKAGES=(xvfb xauth xdotool x11-apps imagemagick)
# dpkg-shlibdeps (dpkg-dev, which calls file) derives the packages' runtime
# dependencies; desktop-file-validate checks the desktop entry, lintian the
# packages as Debian wants them, appstreamcli (appstream) the AppStream
# metadata.
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils lintian appstream)
# The soak: a display with a window manager (openbox) so that dialogs get
# focus as on a desktop, xdotool for the input, xwininfo (x11-utils) to tell
# menus from dialogs, import (imagemagick) for the screenshots, python3 for
# the driver tools/wek-soak.
SOAK_PACKAGES=(xvfb xauth openbox xdotool x11-utils imagemagick procps python3)

# Installs the packages of the list that are not installed yet, so that a
# second run costs one dpkg query.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure() { # preset
    cmake --preset "$1" >/dev/null
}

run_tests() { # preset
    ctest --preset "$1" -j "$JOBS" -LE shuffled
}

# Each test program once as a whole in random order, apart from the per-test
# runs of the same program: a test that depends on state another test left
# behind fails here. The seed is in the output of a failing run
# (--gtest_random_seed repeats it).
run_shuffled() { # preset
    ctest --preset "$1" -j "$JOBS" -L shuffled
}

cmd=${1:-test}
case "$cmd" in
test)
    install_missing "${PACKAGES[@]}"
    configure test
    cmake --build build -j "$JOBS"
    run_tests test
    ;;
sanitize)
    install_missing "${PACKAGES[@]}"
    configure asan
    cmake --build build-asan -j "$JOBS"
    run_tests asan
    run_shuffled asan
    ;;
tsan)
    # Only the programs that start threads are built; every report fails its
    # test (tests/tsan.supp says which reports of Qt's own are left out).
    install_missing "${PACKAGES[@]}"
    configure tsan
    cmake --build --preset tsan -j "$JOBS"
    run_tests tsan
    run_shuffled tsan
    ;;
fuzz)
    secs=${2:-60}
    install_missing "${PACKAGES[@]}"
    configure fuzz
    cmake --build build-fuzz -j "$JOBS"
    mkdir -p fuzz-out
    status=0
    for target in build-fuzz/bin/fuzz_*; do
        name=$(basename "$target")
        corpus="fuzz-out/$name"
        mkdir -p "$corpus"
        seeds="fuzz/corpus/${name#fuzz_}"
        echo "== $name for ${secs}s"
        "$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="fuzz-out/$name-" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) || status=1
    done
    exit $status
    ;;
bench)
    install_missing "${PACKAGES[@]}"
    configure bench
    cmake --build build-bench -j "$JOBS"
    for b in build-bench/bin/bench_*; do "$b" "${@:2}"; done
    ;;
package)
    install_missing "${PACKAGES[@]}"
    install_missing "${PACKAGE_PACKAGES[@]}"
    desktop-file-validate app/wek.desktop
    configure package
    # Only what the packages hold: the preset skips the build of everything
    # else before the install.
    cmake --build build-package -j "$JOBS" --target wek wek_locale_eng wek_locale_deu wek-demo-server
    rm -rf build-package/packages
    (cd build-package && cpack -G DEB -B packages)
    debs=(build-package/packages/*.deb)
    for deb in "${debs[@]}"; do
        echo "== $deb"
        dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\):/  \1:/p'
    done
    # Every error and warning fails the run; lintian prints no tag for a
    # clean package, appstreamcli a line that says so. The AppStream check
    # reads the client's files as the package installs them, so that the
    # metadata, the desktop entry and the icon are checked together.
    echo "== lintian"
    lintian --fail-on error,warning "${debs[@]}"
    echo "== appstreamcli"
    tree=build-package/packages/wek-tree
    rm -rf "$tree"
    dpkg-deb --extract build-package/packages/wek_*.deb "$tree"
    appstreamcli validate-tree --no-net "$tree"
    rm -rf "$tree"
    ;;
soak)
    # Only the client, its locale libraries and the server of the sanitizer
    # build; ./wek.sh sanitize before it has built them already.
    install_missing "${PACKAGES[@]}"
    install_missing "${SOAK_PACKAGES[@]}"
    configure asan
    cmake --build build-asan -j "$JOBS" --target wek wek_locale_eng wek_locale_deu wek-demo-server
    tools/wek-soak/wek-soak --bin build-asan/bin --out build-asan/soak --minutes "${2:-10}" \
        ${3:+--seed "$3"}
    ;;
demo)
    install_missing "${PACKAGES[@]}"
    install_missing "${DEMO_PACKAGES[@]}"
    configure test
    cmake --build build -j "$JOBS" --target wek wek-demo-server
    demo=build/demo
    mkdir -p "$demo"
    desktop=${DISPLAY:-}${WAYLAND_DISPLAY:-}
    # On a desktop the server takes the usual port; without one a free port,
    # so that the run never collides with anything else on the machine.
    port=${WEK_DEMO_PORT:-8080}
    [ -z "$desktop" ] && port=0
    rm -f build/bin/WEK.ini
    # The client logs only into a logs/ folder that exists beside it.
    mkdir -p build/bin/logs build/bin/temp
    build/bin/wek-demo-server --port "$port" --db "$demo/wek-demo.sqlite" \
        --ini-out build/bin/WEK.ini >"$demo/server.log" 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -s build/bin/WEK.ini ] && break
        kill -0 $server 2>/dev/null || { cat "$demo/server.log" >&2; exit 1; }
        sleep 0.1
    done
    [ -s build/bin/WEK.ini ] || { echo "the demo server did not start" >&2; exit 1; }
    echo "demo server: $(sed -n 's/^port=//p' build/bin/WEK.ini | head -1) on 127.0.0.1, data in $demo/wek-demo.sqlite"
    if [ -n "$desktop" ]; then
        echo "log in as demo, password demo"
        build/bin/wek
        exit 0
    fi
    echo "no display: running the client under Xvfb"
    xvfb-run -a -s "-screen 0 1024x768x24" "$ROOT/wek.sh" _demo-inside "$demo"
    ;;
_demo-inside)
    # Runs inside Xvfb: starts the client, logs in as demo/demo by keyboard,
    # and saves what the screen shows.
    demo=$2
    build/bin/wek &
    client=$!
    wid=""
    for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name '^WEK$' 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "the login window did not appear" >&2; kill $client; exit 1; }
    sleep 1 # the window asks the server for its version first
    xdotool mousemove --window "$wid" 120 90 windowfocus --sync "$wid" 2>/dev/null || true
    xdotool type --delay 40 demo
    xdotool key Tab
    xdotool type --delay 40 demo
    import -window root "$demo/login.png"
    xdotool key Return
    sleep 3
    # The start action has opened the items list; F6 opens the record form
    # beside it, as a user would.
    import -window root "$demo/after-login.png"
    xdotool key F6
    sleep 2
    import -window root "$demo/two-forms.png"
    kill $client 2>/dev/null || true
    wait $client 2>/dev/null || true
    echo "screenshots: $ROOT/$demo/login.png (the login window, filled in),"
    echo "  $ROOT/$demo/after-login.png (the main window with the items list) and"
    echo "  $ROOT/$demo/two-forms.png (the record form opened beside it with F6)"
    log=$(ls -t build/bin/logs/*.log 2>/dev/null | head -1)
    if [ -n "$log" ]; then
        echo "client log: $ROOT/$log"
        iconv -f WINDOWS-1250 -t UTF-8 "$log" | tail -n 12 | sed 's/^/  /'
    fi
    ;;
*)
    echo "usage: ./wek.sh test | demo | fuzz [seconds] | sanitize | tsan | bench | package |" \
        "soak [minutes] [seed]" >&2
    exit 2
    ;;
esac
