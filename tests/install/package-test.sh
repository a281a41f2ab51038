#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack and checks what it holds, what it
# depends on, its documentation as Debian's policy asks for it (a machine-readable copyright
# file, the Debian changelog, pages compressed with gzip -9n) and lintian's verdict: no error,
# and no warning the README's Installing section does not give a reason for.
# Usage: package-test.sh SOURCE_DIR BUILD_DIR. Exit 77 when a needed program is missing.
set -euo pipefail
source_dir=$1
build_dir=$2
for program in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian /usr/bin/python3; do
  if ! command -v "$program" > /dev/null; then
    echo "$program is not installed (tools/install-deps.sh installs it): the package test is skipped"
    exit 77
  fi
done
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" > "$out/cpack.log") || fail "cpack: $(cat "$out/cpack.log")"
deb=$(ls "$out"/tarvel_*_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || fail "no tarvel_<version>_<arch>.deb in $(ls "$out")"
echo "== $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | tee "$out/contents.txt"
doc=./usr/share/doc/tarvel
for path in ./usr/bin/tarvel ./usr/bin/tarvel-lookup ./usr/bin/tarvel-prefixes ./usr/share/tarvel/myid.mdb \
  ./usr/share/applications/example.tarvel.Tarvel.desktop ./usr/share/metainfo/example.tarvel.Tarvel.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/example.tarvel.Tarvel.svg \
  ./usr/share/man/man1/tarvel.1.gz ./usr/share/man/man1/tarvel-lookup.1.gz ./usr/share/man/man1/tarvel-prefixes.1.gz \
  $doc/copyright $doc/changelog.Debian.gz; do
  grep -qxF "$path" "$out/contents.txt" || fail "the package lacks $path"
done
grep -qxF ./usr/lib/tarvel/plugins/tarvel-browser.so "$out/contents.txt" ||
  fail "the package lacks the browser engine's module (usr/lib/tarvel/plugins/tarvel-browser.so)"
uncompressed=$(grep -E '^\./usr/share/man/.*[^/]$' "$out/contents.txt" | grep -v '\.gz$' || true)
[ -z "$uncompressed" ] || fail "uncompressed manual pages: $uncompressed"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6widgets6 libqt6charts6 libqt6webenginewidgets6 libsqlite3-0 libcurl4 libxlsxwriter \
  qt6-qpa-plugins fonts-wqy-microhei qt6-translations-l10n; do
  echo "$depends" | grep -q "$package" || fail "the package does not depend on $package"
done

root=$out/root
dpkg-deb -x "$deb" "$root"

echo "== compressed with gzip -9n"
# The header of gzip -9n: deflate, no file name, no time stamp, "best compression", Unix.
for file in $doc/changelog.Debian.gz ./usr/share/man/man1/tarvel.1.gz ./usr/share/man/man1/tarvel-lookup.1.gz \
  ./usr/share/man/man1/tarvel-prefixes.1.gz; do
  header=$(od -An -tx1 -N10 "$root/$file" | tr -d ' \n')
  [ "$header" = 1f8b0800000000000203 ] || fail "$file is not compressed with gzip -9n (header $header)"
  gzip -t "$root/$file" || fail "$file is damaged"
done

echo "== the Debian changelog"
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/$doc/changelog.Debian.gz" > "$out/changelog"
newest=$(dpkg-parsechangelog -l "$out/changelog" -S Version) || fail "the changelog cannot be read"
[ "$newest" = "$version" ] || fail "the changelog's newest entry is $newest, the package is $version"
case $version in *-*) ;; *) fail "version $version has no Debian revision, yet the changelog is changelog.Debian" ;; esac

echo "== the copyright file"
data_version=$(/usr/bin/python3 -c 'import phonenumbers; print(phonenumbers.__version__)')
/usr/bin/python3 - "$root" "$data_version" << 'PY' || fail "the copyright file (above)"
import pathlib, re, sys
root, data_version = pathlib.Path(sys.argv[1]), sys.argv[2]
text = (root / "usr/share/doc/tarvel/copyright").read_text(encoding="utf-8")
problems = []

def paragraphs(text):
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t"):
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        yield fields

header, *rest = paragraphs(text)
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first paragraph names no format 1.0: %r" % header.get("Format"))
if header.get("Upstream-Name") != "Tarvel":
    problems.append("Upstream-Name is %r" % header.get("Upstream-Name"))
files = [p for p in rest if "Files" in p]
licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}

# Each Files paragraph has a copyright and a licence whose text is given, and its patterns
# name files the package holds.
installed = {"/".join(f.relative_to(root).parts) for f in root.rglob("*") if f.is_file()}
for p in files:
    if not p.get("Copyright"):
        problems.append("Files: %s names no copyright holder" % p["Files"])
    name = p.get("License", "").split("\n")[0]
    if name not in licences or "\n" not in licences[name]:
        problems.append("Files: %s: licence %r has no paragraph with its text" % (p["Files"], name))
    for pattern in p["Files"].split():
        if pattern != "*" and pattern not in installed:
            problems.append("Files: %s is not in the package" % pattern)

# Tarvel's own terms are those its metadata states.
metainfo = (root / "usr/share/metainfo/example.tarvel.Tarvel.metainfo.xml").read_text(encoding="utf-8")
project = re.search(r"<project_license>(.*?)</project_license>", metainfo).group(1)
everything = [p for p in files if p["Files"] == "*"]
if not everything or everything[0].get("License") != project:
    problems.append("Files: * is not under the metadata's project licence %s" % project)

# The prefix table: libphonenumber's data, the version the build used, Apache-2.0 as Debian
# ships its text.
table = [p for p in files if "usr/share/tarvel/myid.mdb" in p["Files"].split()]
if not table:
    problems.append("no paragraph for the prefix table usr/share/tarvel/myid.mdb")
else:
    table = table[0]
    if table.get("License") != "Apache-2.0":
        problems.append("the prefix table's licence is %r" % table.get("License"))
    if "Libphonenumber Authors" not in table.get("Copyright", ""):
        problems.append("the prefix table's copyright does not name the Libphonenumber Authors")
    comment = " ".join(table.get("Comment", "").split())
    if "libphonenumber" not in comment or "python3-phonenumbers %s " % data_version not in comment:
        problems.append("the prefix table's origin does not name python3-phonenumbers %s: %r" % (data_version, comment))
if "/usr/share/common-licenses/Apache-2.0" not in licences.get("Apache-2.0", ""):
    problems.append("the Apache-2.0 paragraph does not point to /usr/share/common-licenses/Apache-2.0")

print(text)
for problem in problems:
    print("FAIL:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

echo "== lintian"
# lintian says so when run as root, on standard error; its findings go to standard output.
lintian --fail-on error "$deb" > "$out/lintian.txt" 2> "$out/lintian.err" || {
  cat "$out/lintian.txt" "$out/lintian.err"
  fail "lintian found errors"
}
cat "$out/lintian.txt"
installing=$(sed -n '/^## Installing/,/^## /p' "$source_dir/README.md")
for tag in $(awk '$1 == "W:" {print $3}' "$out/lintian.txt" | sort -u); do
  echo "$installing" | grep -qF "$tag" || fail "lintian's warning $tag is not explained in the README's Installing section"
done
echo "package test passed"
