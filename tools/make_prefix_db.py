#!/usr/bin/python3
# Writes myid.mdb, the prefix database Tarvel ships with, from libphonenumber's data for +86
# as the Debian package python3-phonenumbers holds it. Run by the build; see --help.
"""Build the prefix database myid.mdb from libphonenumber's +86 data.

For every 7-digit prefix from 1300000 to 1999999 the generator asks libphonenumber's data
where a mobile number with that prefix is registered ("zh" description) and which carrier
it was given to ("zh" carrier name). A prefix that the data places in a city becomes part of
a record of table TMobile; consecutive prefixes with equal province, city and carrier share
one record (HB..HE). A prefix that is not a valid mobile prefix, or that the data places only
in the country ("中国"), is left out: the program looks such prefixes up on the web.

Province and city come from the description by this rule:
  * a municipality, "北京市", "天津市", "上海市" or "重庆市" (also written without "市",
    as the data does for a few prefixes: "天津"), is province and city at once, always with
    "市": "北京市" gives "北京市" and "北京市";
  * otherwise the province is the text up to and including the first "省" or "自治区":
    "广东省深圳市" gives "广东省" and "深圳市", "湖北省神农架林区" gives "湖北省" and
    "神农架林区";
  * otherwise the description must start with an autonomous region under the short name
    the data uses ("内蒙古", "广西", "西藏", "宁夏", "新疆"), which is the province as
    written: "内蒙古兴安盟" gives "内蒙古" and "兴安盟", "新疆伊犁哈萨克自治州" gives "新疆"
    and "伊犁哈萨克自治州";
  * a description that fits none of these, or leaves no city, stops the generator with an
    error, so that a new data release with other shapes is noticed instead of stored wrongly.

The data still calls a few prefectures by names they have since given up ("湖北省襄樊市",
"贵州省毕节地区"). Those cities are stored under today's name, from the table RENAMED_CITIES
(province and old city, matched exactly, to the city now and the year of the change), so that
a lookup shows the name the place has now. 巢湖市 is not renamed: the prefecture was
dissolved in 2011, but a county-level 巢湖市 remains, and the data cannot tell its parts apart.

The carrier is stored as the data names it ("中国移动", "中国联通", "中国电信"); prefixes
for which the data names no carrier get an empty Type.

The lookup is done on the data tables directly (longest matching prefix, as libphonenumber
does it) and validity with the mobile pattern of the CN metadata, which takes a second or two
instead of half a minute through the public API. --check compares both ways for every
prefix and fails on any difference; run it after the package changes.

The file is written under a temporary name beside the output and renamed over it only when
complete, so an interrupted run never leaves a half-written database. Its SQLite user_version
names its records (a 31-bit checksum of them, never 0): an installed copy of the program keeps
a per-user copy of this file and tells by that number when an upgrade brought other records.
"""

import argparse
import os
import zlib
import re
import sqlite3
import sys
import time

import phonenumbers
from phonenumbers import PhoneMetadata, carrier, geocoder
from phonenumbers.carrierdata import CARRIER_DATA, CARRIER_LONGEST_PREFIX
from phonenumbers.geodata import GEOCODE_DATA, GEOCODE_LONGEST_PREFIX

FIRST_PREFIX = 1300000
LAST_PREFIX = 1999999
COUNTRY_CODE = "86"
LANGUAGE = "zh"
COUNTRY_ONLY = "中国"
# A prefix is looked at through the first number it holds; the data keys are at most as long
# as a prefix, so every number of the prefix gets the same answer (--check holds us to that).
NUMBER_TAIL = "0000"

MUNICIPALITIES = ("北京", "天津", "上海", "重庆")
AUTONOMOUS_REGIONS = ("内蒙古", "广西", "西藏", "宁夏", "新疆")

# (province, city as the data writes it): (city now, year of the change). Exact names only: a
# rule turning "地区" into "市" would also rename prefectures that still are 地区 (阿里地区,
# 和田地区), and 莱芜市 became part of another city.
RENAMED_CITIES = {
    ("湖北省", "襄樊市"): ("襄阳市", 2010),
    ("贵州省", "毕节地区"): ("毕节市", 2011),
    ("贵州省", "铜仁地区"): ("铜仁市", 2011),
    ("青海省", "海东地区"): ("海东市", 2013),
    ("西藏", "日喀则地区"): ("日喀则市", 2014),
    ("西藏", "昌都地区"): ("昌都市", 2014),
    ("西藏", "林芝地区"): ("林芝市", 2015),
    ("新疆", "吐鲁番地区"): ("吐鲁番市", 2015),
    ("西藏", "山南地区"): ("山南市", 2016),
    ("新疆", "哈密地区"): ("哈密市", 2016),
    ("西藏", "那曲地区"): ("那曲市", 2017),
    ("山东省", "莱芜市"): ("济南市", 2019),  # merged into 济南市, not renamed
}

SCHEMA = """
create table TMobile(HB INTEGER, HE INTEGER, Sec TEXT, City TEXT, Type TEXT);
create virtual table TMobile_index using rtree_i32(id, lo, hi);
create trigger TMobile_index_insert after insert on TMobile begin
  insert into TMobile_index(id, lo, hi) values (new.rowid, new.HB, new.HE);
end;
create trigger TMobile_index_delete after delete on TMobile begin
  delete from TMobile_index where id = old.rowid;
end;
create trigger TMobile_index_update after update of HB, HE on TMobile begin
  delete from TMobile_index where id = old.rowid;
  insert into TMobile_index(id, lo, hi) values (new.rowid, new.HB, new.HE);
end;
"""


def prefix_text(data, longest, digits):
    """The "zh" text of the longest key of data that starts digits, as libphonenumber reads
    its prefix tables: the longest key decides, even when it has no text in the language."""
    for length in range(min(longest, len(digits)), 0, -1):
        entry = data.get(digits[:length])
        if entry is not None:
            return entry.get(LANGUAGE, "")
    return ""


class PrefixData:
    """Place and carrier of a 7-digit prefix, read from the data tables."""

    def __init__(self):
        metadata = PhoneMetadata.metadata_for_region("CN")
        self._mobile = re.compile(metadata.mobile.national_number_pattern)

    def describe(self, prefix):
        """(description, carrier) of a prefix: ("", "") when it is no mobile prefix, and
        the country's name as description when the data knows no closer place."""
        national = str(prefix) + NUMBER_TAIL
        if not self._mobile.fullmatch(national):
            return "", ""
        digits = COUNTRY_CODE + national
        place = prefix_text(GEOCODE_DATA, GEOCODE_LONGEST_PREFIX, digits) or COUNTRY_ONLY
        return place, prefix_text(CARRIER_DATA, CARRIER_LONGEST_PREFIX, digits)


def describe_through_api(prefix, tail=NUMBER_TAIL):
    number = phonenumbers.parse("+" + COUNTRY_CODE + str(prefix) + tail)
    return (geocoder.description_for_number(number, LANGUAGE),
            carrier.name_for_number(number, LANGUAGE))


def split_description(text):
    """(province, city) of a description placed in a city; see the module's rule."""
    name = text[:-1] if text.endswith("市") else text
    if name in MUNICIPALITIES:
        return name + "市", name + "市"
    province = city = None
    for mark in ("省", "自治区"):
        at = text.find(mark)
        if at > 0:
            province, city = text[:at + len(mark)], text[at + len(mark):]
            break
    else:
        for region in AUTONOMOUS_REGIONS:
            if text.startswith(region):
                province, city = region, text[len(region):]
                break
    if not province or not city:
        raise ValueError("no rule splits the description %r into province and city" % text)
    return province, city


def current_place(text):
    """(province, city, renamed) of a description placed in a city, the city under today's
    name; renamed tells whether the data's own name was replaced."""
    province, city = split_description(text)
    renamed = RENAMED_CITIES.get((province, city))
    return (province, renamed[0], True) if renamed else (province, city, False)


def collect_ranges(describe):
    """The records of TMobile, the number of prefixes they hold, and how many of those
    prefixes are stored under a newer name than the data's."""
    ranges = []
    prefixes = renamed = 0
    open_range = None  # [HB, HE, Sec, City, Type]
    place_cache = {}
    for prefix in range(FIRST_PREFIX, LAST_PREFIX + 1):
        place, carrier_name = describe(prefix)
        if not place or place == COUNTRY_ONLY:
            open_range = None
            continue
        texts = place_cache.get(place)
        if texts is None:
            texts = place_cache[place] = current_place(place)
        prefixes += 1
        renamed += texts[2]
        if (open_range is not None and open_range[1] == prefix - 1
                and open_range[2] == texts[0] and open_range[3] == texts[1]
                and open_range[4] == carrier_name):
            open_range[1] = prefix
        else:
            open_range = [prefix, prefix, texts[0], texts[1], carrier_name]
            ranges.append(open_range)
    return ranges, prefixes, renamed


def records_identity(ranges):
    """A number naming these records: their CRC-32 in 31 bits, 0 avoided (SQLite's default)."""
    crc = 0
    for record in ranges:
        crc = zlib.crc32(("%d|%d|%s|%s|%s\n" % tuple(record)).encode("utf-8"), crc)
    return (crc & 0x7FFFFFFF) or 1


def write_database(path, ranges):
    """Writes the records to path through a temporary file renamed over it when complete."""
    temporary = path + ".tmp"
    for leftover in (temporary, temporary + "-journal"):
        if os.path.exists(leftover):
            os.remove(leftover)
    try:
        connection = sqlite3.connect(temporary, isolation_level=None)
        try:
            connection.execute("pragma journal_mode=off")
            connection.execute("pragma synchronous=off")
            connection.executescript(SCHEMA)
            connection.execute("begin")
            connection.executemany(
                "insert into TMobile(HB, HE, Sec, City, Type) values (?, ?, ?, ?, ?)", ranges)
            connection.execute("pragma user_version = %d" % records_identity(ranges))
            connection.execute("commit")
            connection.execute("pragma journal_mode=delete")
        finally:
            connection.close()
        with open(temporary, "rb+") as written:
            os.fsync(written.fileno())
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def check_against_api(data):
    """Compares the fast reading with libphonenumber's public API for every prefix, at the
    first and the last number of the prefix. Returns the number of differences."""
    differences = 0
    for prefix in range(FIRST_PREFIX, LAST_PREFIX + 1):
        fast = data.describe(prefix)
        for tail in (NUMBER_TAIL, "9999"):
            slow = describe_through_api(prefix, tail)
            if slow != fast:
                differences += 1
                if differences <= 20:
                    print("%d%s: data %r, API %r" % (prefix, tail, fast, slow), file=sys.stderr)
    return differences


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the database file to write (myid.mdb)")
    parser.add_argument("--check", action="store_true",
                        help="also compare with libphonenumber's public API (about a minute)")
    arguments = parser.parse_args(argv)

    started = time.monotonic()
    data = PrefixData()
    if arguments.check:
        differences = check_against_api(data)
        if differences:
            print("%d differences from the public API" % differences, file=sys.stderr)
            return 1
    ranges, prefixes, renamed = collect_ranges(data.describe)
    write_database(arguments.output, ranges)
    print("%s: %d prefixes in %d ranges, %d of them under a newer name, from libphonenumber %s "
          "(%.1f s)" % (arguments.output, prefixes, len(ranges), renamed, phonenumbers.__version__,
                        time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
