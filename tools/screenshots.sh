#!/usr/bin/env bash
# Pictures of the real window under a virtual X server, over a prepared folder
# with rule sets and proxies, after a check of a small shop served on the
# loopback: the URL page after the run, the rules, the options, the news, in
# Russian and English, in a light and a dark palette, at scale 1 and 1.5.
# docs/images/ receives <page>-<lang>.png (light, scale 1) and, in English,
# <page>-en-dark.png and <page>-en-x1.5.png; the other variants go to
# build/screenshots/review/ for looking at.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/install-deps.sh build test screens

need=()
for p in fonts-dejavu-core; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build=build/screenshots
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLLMARSH_BUILD_TESTS=OFF \
      -DTOLLMARSH_BUILD_SCREENSHOTS=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tm_screenshot_driver >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The prepared folder: catalogues, two rule sets, three proxies.
ln -s "$root/$build/bin/locale" "$work/locale"
printf '\xef\xbb\xbf[\r\n  {"name": "Products", "rules": [{"name": "Title", "query": "//title", "attr": "", "qtype": 0, "etype": 0}, {"name": "Price", "query": "span.price", "attr": "", "qtype": 2, "etype": 0}, {"name": "Option", "query": "//h2", "attr": "", "qtype": 0, "etype": 0}]},\r\n  {"name": "Links", "rules": []}\r\n]\r\n' > "$work/Tollmarsh.json"
printf '\xef\xbb\xbf[\r\n  {"host": "192.0.2.10", "port": 3128, "userandpsw": ""},\r\n  {"host": "192.0.2.11", "port": 8080, "userandpsw": "user:secret"},\r\n  {"host": "proxy.example", "port": 80, "userandpsw": ""}\r\n]\r\n' > "$work/proxies.json"

display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 2000x1300x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

review=build/screenshots/review
mkdir -p docs/images "$review"
# One start per picture set: the news page keeps the language of its start.
for lang in en ru; do
  for theme in light dark; do
    for scale in 1 1.5; do
      suffix=$lang
      [ "$theme" = dark ] && suffix+=-dark
      [ "$scale" = 1.5 ] && suffix+=-x1.5
      out=$review
      if [ "$suffix" = en ] || [ "$suffix" = ru ] || [ "$suffix" = en-dark ] || [ "$suffix" = en-x1.5 ]; then
        out=docs/images
      fi
      printf '[PARAMS]\nlang=%s\nmax-threads=4\nreq-predelay=1500\nruleset-ndx=0\n' "$lang" > "$work/Tollmarsh.ini"
      flags=()
      [ "$theme" = dark ] && flags+=(--dark)
      coproc DRIVER { DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
                      "$root/$build/bin/tm_screenshot_driver" "$work" "$suffix" "${flags[@]}" 2>/dev/null; }
      while read -r word name x y w h <&"${DRIVER[0]}"; do
        [ "$word" = READY ] || continue
        DISPLAY=$display import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
        echo "$out/$name.png"
        echo >&"${DRIVER[1]}"
      done
      if [ -n "${DRIVER_PID:-}" ]; then wait "$DRIVER_PID" || true; fi
    done
  done
done
