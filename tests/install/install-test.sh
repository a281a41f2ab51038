#!/usr/bin/env bash
# Installs the build into a staging folder as a package would, checks the tree and its metadata,
# and runs the installed programs as an unprivileged user from a read-only prefix: the tools
# answer from the per-user copy of the seed, a web answer lands in that copy and not in the
# prefix, a newer seed is merged, and the window, driven with the keyboard and mouse under Xvfb,
# answers from the copy and writes its clipboard scratch file beside it.
# Usage: install-test.sh SOURCE_DIR BUILD_DIR. Exit 77 when a needed program is missing.
set -euo pipefail
source_dir=$1
build_dir=$2

for program in desktop-file-validate appstreamcli xvfb-run xdotool setpriv /usr/bin/python3; do
  if ! command -v "$program" > /dev/null; then
    echo "$program is not installed (tools/install-deps.sh installs it): the install test is skipped"
    exit 77
  fi
done

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  chmod -R u+w "$work" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage=$work/stage
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr > "$work/install.log"
prefix=$stage/usr
id=example.tarvel.Tarvel

echo "== the installed tree"
for file in bin/tarvel bin/tarvel-lookup bin/tarvel-prefixes share/tarvel/myid.mdb \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg \
  share/man/man1/tarvel.1.gz share/man/man1/tarvel-lookup.1.gz share/man/man1/tarvel-prefixes.1.gz \
  share/doc/tarvel/copyright share/doc/tarvel/changelog.Debian.gz \
  share/bash-completion/completions/tarvel-lookup share/bash-completion/completions/tarvel-prefixes; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
# The browser engine's module, in the package's private library folder.
[ -f "$prefix/lib/tarvel/plugins/tarvel-browser.so" ] || fail "the browser engine's module is not installed"
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "the ${size}x${size} icon is not installed"
  file "$png" | grep -q "$size x $size" || fail "the ${size}x${size} icon has another size: $(file "$png")"
done
[ -z "$(find "$prefix/share/tarvel/myid.mdb" -perm /022)" ] || fail "the seed is writable by others than its owner"
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
# Tarvel opens the files it is given, but claims no file type: a desktop must never make it the
# default program for text or CSV files (its own CSV export would open in a second Tarvel).
mime=$(grep '^MimeType' "$desktop" || true)
[ -z "$mime" ] || fail "the menu entry claims file types: $mime"
# Its name in Chinese is Tarvel's own, in the menu and in the software centre.
for line in 'Exec=tarvel %F' 'Name[zh_CN]=Tarvel' 'GenericName[zh_CN]=手机号码归属地查询'; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks the line $line"
done
grep -qF '<name xml:lang="zh-CN">Tarvel</name>' "$metainfo" || fail "the metadata's Chinese name: $(grep '<name' "$metainfo")"
for page in tarvel tarvel-lookup tarvel-prefixes; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" > /dev/null || fail "man page $page"
done
bash -n "$prefix/share/bash-completion/completions/tarvel-lookup"
bash -n "$prefix/share/bash-completion/completions/tarvel-prefixes"

# A second tree whose seed has one more prefix: an upgrade of the first.
upgrade=$work/upgrade
cp -a "$stage" "$upgrade"
/usr/bin/python3 - "$upgrade/usr/share/tarvel/myid.mdb" << 'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("insert into TMobile(HB, HE, Sec, City, Type) values (1999001, 1999001, '升级省', '升级市', '中国移动')")
version = db.execute("pragma user_version").fetchone()[0]
db.execute("pragma user_version = %d" % (version + 1))
db.commit()
PY
chmod -R a-w "$stage" "$upgrade"
seed_sum=$(sha256sum "$prefix/share/tarvel/myid.mdb")

# The user: nobody when run as root, else the caller; a home of its own.
home=$work/home
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
  TMPDIR="$home/tmp" LANG=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1)
run_user() {
  "${as_user[@]}" "${user_env[@]}" "$@"
}
run_user mkdir -p -m 700 "$home/run" "$home/tmp"
copy=$home/data/tarvel/myid.mdb

echo "== the tools answer from the per-user copy of the seed"
out=$(echo 13800138000 | run_user "$prefix/bin/tarvel-lookup" --utf8 -q)
echo "$out" | grep -q '"13800138000","北京市","北京市","中国移动"' || fail "tarvel-lookup answered: $out"
[ -f "$copy" ] || fail "no per-user copy at $copy"
run_user "$prefix/bin/tarvel-prefixes" stats > "$work/stats.txt" || fail "tarvel-prefixes stats"
grep -q 138 "$work/stats.txt" || fail "stats: $(cat "$work/stats.txt")"

echo "== a web answer lands in the per-user copy, not in the prefix"
mkdir -p "$work/site"
/usr/bin/python3 - "$work/site/web" << 'PY'
import sys
page = "<html><body>来自ab<b>:1测试省-测试卡</nobr>号码归属地</body></html>"
open(sys.argv[1], "wb").write(page.encode("gbk"))
PY
chmod -R a+rX "$work/site"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" > /dev/null 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true; cleanup' EXIT
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" 2> /dev/null && break
  sleep 0.1
done
out=$(echo 19900001234 | run_user "$prefix/bin/tarvel-lookup" --utf8 -q --web --search-url "http://127.0.0.1:$port/web?query=")
echo "$out" | grep -q '"19900001234","测试省"," ","测试卡"' || fail "the web answer: $out"
count() { /usr/bin/python3 -c "import sqlite3,sys; print(sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True).execute(sys.argv[2]).fetchone()[0])" "$@"; }
[ "$(count "$copy" "select count(*) from TMobile where HB = 1990000")" = 1 ] || fail "the answer is not in the copy"
[ "$(count "$prefix/share/tarvel/myid.mdb" "select count(*) from TMobile where HB = 1990000")" = 0 ] ||
  fail "the answer went into the prefix"
[ "$seed_sum" = "$(sha256sum "$prefix/share/tarvel/myid.mdb")" ] || fail "the seed changed"

echo "== a newer seed adds what the copy lacks and keeps what it learned"
out=$(echo 19990011234 | run_user "$upgrade/usr/bin/tarvel-lookup" --utf8 -q)
echo "$out" | grep -q '"19990011234","升级省","升级市","中国移动"' || fail "after the upgrade: $out"
[ "$(count "$copy" "select count(*) from TMobile where HB = 1990000")" = 1 ] || fail "the web answer was lost"
[ "$(count "$copy" "select count(*) from TMobile where HB = 1999001")" = 1 ] || fail "the new prefix is missing"

echo "== the window, driven under Xvfb"
# Start answers the number the input list holds from the per-user copy; csv saves the result
# list where the save dialog is told; 剪贴板 writes its scratch file beside the copy.
exported=$home/tmp/export.csv
cat > "$work/drive.sh" << DRIVE
#!/usr/bin/env bash
set -u
"$prefix/bin/tarvel" > "$home/tmp/tarvel.log" 2>&1 &
app=\$!
# The first visible window whose name matches, waited for up to 60 s.
window() {
  local found=
  for _ in \$(seq 300); do
    found=\$(xdotool search --onlyvisible --name "\$1" 2> /dev/null | head -n 1)
    [ -n "\$found" ] && break
    sleep 0.2
  done
  echo "\$found"
}
wid=\$(window '^Tarvel\$')
[ -n "\$wid" ] || { echo "no window"; kill \$app; exit 1; }
# Once the window is up, it loads the browser engine's module, which starts the engine's
# processes for the web panel.
for _ in \$(seq 100); do
  pgrep -P \$app -f QtWebEngineProcess > /dev/null && break
  sleep 0.2
done
pgrep -P \$app -f QtWebEngineProcess > /dev/null || { echo "the web panel's engine did not start"; kill \$app; exit 1; }
sleep 2
click() { xdotool mousemove --window "\$wid" "\$1" "\$2" click 1; sleep 0.5; }
# No window manager gives the dialogs the keyboard: each is given it by hand.
keys() { xdotool windowfocus --sync "\$1"; sleep 0.3; shift; xdotool "\$@"; }
click 34 93        # 开始
sleep 3
click 167 61       # csv
dialog=\$(window '^Save As\$')
[ -n "\$dialog" ] || { echo "no save dialog"; kill \$app; exit 1; }
keys "\$dialog" key --clearmodifiers ctrl+a
keys "\$dialog" type --delay 20 "$exported"
keys "\$dialog" key Return
box=\$(window '^ListView2csv\$')
[ -n "\$box" ] && keys "\$box" key Return
sleep 1
click 34 61        # 剪贴板
sleep 2
kill \$app
wait \$app 2> /dev/null
exit 0
DRIVE
chmod 755 "$work/drive.sh"
run_user xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 1280x800x24" "$work/drive.sh" || fail "driving the window: $(cat "$home/tmp/tarvel.log" 2>/dev/null)"
[ -f "$exported" ] || fail "the window exported nothing; its log: $(cat "$home/tmp/tarvel.log")"
iconv -f GBK -t UTF-8 "$exported" | grep -q '"13800138000","北京市","北京市","中国移动"' ||
  fail "the window's export: $(iconv -f GBK -t UTF-8 "$exported")"
[ -f "$home/data/tarvel/ClipboardTel.htm" ] || fail "the scratch file is not beside the per-user copy"
echo "install test passed"
