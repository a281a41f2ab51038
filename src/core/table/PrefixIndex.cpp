// Reading TMobile into the direct array. Bounds compare as the table's own statement
// compares them: a text bound is above every number, a missing one holds nothing.
#include "PrefixIndex.h"

#include "platform/sqlite/Database.h"
#include "platform/sqlite/Statement.h"
#include "platform/text/Gbk.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvel::core {
namespace {

using platform::sqlite::Statement;

// Bounds wider than any prefix; they are clamped to the array afterwards.
constexpr double kAboveAll = 1e12;

// The lowest prefix a lower bound lets in, or nothing when no number is >= the bound.
std::optional<double> lowerBound(const Statement& stmt, int column)
{
    // A real bound rounds up, since only whole prefixes exist: HB 1380000.2 lets in 1380001 first.
    switch (stmt.type(column)) {
    case Statement::Type::Integer:
        return static_cast<double>(stmt.integer(column));
    case Statement::Type::Real:
        return std::ceil(stmt.real(column));
    default:
        // Null has no prefix; texts and blobs sort above every number: no prefix reaches them.
        return std::nullopt;
    }
}

// The highest prefix an upper bound lets in, or nothing when no number is <= the bound.
std::optional<double> upperBound(const Statement& stmt, int column)
{
    // A real bound rounds down (HE 1389999.7 lets in 1389999 last); a text or blob is above every
    // number, so kAboveAll stands for it until the clamp in loadRecords.
    switch (stmt.type(column)) {
    case Statement::Type::Integer:
        return static_cast<double>(stmt.integer(column));
    case Statement::Type::Real:
        return std::floor(stmt.real(column));
    case Statement::Type::Null:
        return std::nullopt;
    default:
        return kAboveAll;
    }
}

} // namespace

// Every slot starts kEmpty and the views point into the member vectors, so find() answers nothing
// until load() or adopt().
PrefixIndex::PrefixIndex()
    : m_ownSlots(kSlotCount, kEmpty)
{
    adoptArrays({m_ownSlots, m_ownLists, m_ownTextEnds, m_ownText});
}

// Leaves every view empty; adopt() fills them from the owner's memory.
PrefixIndex::PrefixIndex(Adopting) {}

PrefixIndex::PrefixIndex(PrefixIndex&& other) noexcept
{
    *this = std::move(other);
}

PrefixIndex& PrefixIndex::operator=(PrefixIndex&& other) noexcept
{
    m_owner = std::move(other.m_owner);
    m_ownSlots = std::move(other.m_ownSlots);
    m_ownLists = std::move(other.m_ownLists);
    m_ownTextEnds = std::move(other.m_ownTextEnds);
    m_ownText = std::move(other.m_ownText);
    // With an owner the arrays lie in its memory, which does not move, so the copied views stay
    // valid.
    m_slots = other.m_slots;
    m_lists = other.m_lists;
    m_textEnds = other.m_textEnds;
    m_text = other.m_text;
    m_placeCount = other.m_placeCount;
    m_identity = std::move(other.m_identity);
    m_addedPlaces = std::move(other.m_addedPlaces);
    m_added = std::move(other.m_added);
    if (!m_owner) {
        // A short text lives inside its string: the views follow the moved members.
        m_slots = m_ownSlots;
        m_lists = m_ownLists;
        m_textEnds = m_ownTextEnds;
        m_text = m_ownText;
    }
    return *this;
}

PrefixIndex::~PrefixIndex() = default;

// The place count is a third of textEnds; m_identity maps each id to itself so find() can return a
// one-place slot as a pointer range into it: six ends give places 0 and 1, m_identity {0, 1}.
void PrefixIndex::adoptArrays(const IndexArrays& arrays)
{
    m_slots = arrays.slots;
    m_lists = arrays.lists;
    m_textEnds = arrays.textEnds;
    m_text = arrays.text;
    m_placeCount = static_cast<std::uint32_t>(arrays.textEnds.size() / 3);
    m_identity.resize(m_placeCount);
    for (std::uint32_t i = 0; i < m_placeCount; ++i) {
        m_identity[i] = i;
    }
}

PrefixIndex PrefixIndex::adopt(const IndexArrays& arrays, std::shared_ptr<const void> owner)
{
    PrefixIndex index{Adopting{}};
    index.m_owner = std::move(owner);
    index.adoptArrays(arrays);
    return index;
}

bool PrefixIndex::checkArrays(const IndexArrays& arrays)
{
    // A place count of kShared or more would clash with the shared tag in slots, and text ends are
    // 32-bit, so longer text cannot be addressed.
    if (arrays.slots.size() != kSlotCount || arrays.textEnds.size() % 3 != 0 || arrays.textEnds.size() / 3 >= kShared ||
        arrays.text.size() > 0xFFFFFFFFu) {
        return false;
    }
    std::uint32_t before = 0;
    // Ends must not fall and must stay inside text, so every substr in place() is in range.
    for (const std::uint32_t end : arrays.textEnds) {
        if (end < before || end > arrays.text.size()) {
            return false;
        }
        before = end;
    }
    const auto places = static_cast<std::uint32_t>(arrays.textEnds.size() / 3);
    // Every list is whole and names known places; a slot may only point at a list's start.
    std::vector<bool> listStart(arrays.lists.size(), false);
    for (std::size_t at = 0; at < arrays.lists.size();) {
        const std::uint32_t length = arrays.lists[at];
        // size - at - 1 cannot underflow, since at is below size: lists {2, 0, 1} has length 2 at
        // offset 0 with two ids after it, and passes.
        if (length < 2 || length > arrays.lists.size() - at - 1) {
            return false;
        }
        for (std::size_t i = at + 1; i <= at + length; ++i) {
            if (arrays.lists[i] >= places) {
                return false;
            }
        }
        listStart[at] = true;
        at += 1 + length;
    }
    for (const std::uint32_t slot : arrays.slots) {
        if (slot == kEmpty) {
            continue;
        }
        if ((slot & kShared) == 0) {
            if (slot >= places) {
                return false;
            }
        } else if ((slot & ~kShared) >= arrays.lists.size() || !listStart[slot & ~kShared]) {
            return false;
        }
    }
    return true;
}

IndexArrays PrefixIndex::arrays() const
{
    return {m_slots, m_lists, m_textEnds, m_text};
}

void PrefixIndex::load(platform::sqlite::Database& database)
{
    try {
        loadRecords(database);
    } catch (const platform::sqlite::DatabaseError& error) {
        throw platform::sqlite::DatabaseError(std::string("Cannot read the table TMobile: ") + error.what(),
                                              error.shortage());
    }
}

void PrefixIndex::loadRecords(platform::sqlite::Database& database)
{
    // Reading in rowid order puts each prefix's places in the order the records were stored.
    Statement stmt(database, "select HB, HE, Sec, City, Type from TMobile order by rowid");

    // Everything is built in locals and moved into the members only at the end, so a throw while
    // reading leaves the index as it was.
    std::vector<std::uint32_t> slots(kSlotCount, kEmpty);
    // The prefixes several records hold, with their places in table order; flattened below.
    std::vector<std::vector<std::uint32_t>> shared;
    std::vector<std::uint32_t> textEnds;
    std::string text;
    // Most records share a handful of places: each distinct triple is converted and stored once.
    std::unordered_map<std::string, std::uint32_t> places;
    std::string triple;

    while (stmt.step()) {
        const std::optional<double> low = lowerBound(stmt, 0);
        const std::optional<double> high = upperBound(stmt, 1);
        if (!low || !high) {
            continue;
        }
        // A range wider than the array is clamped to its ends: HB 900000 with a text HE covers
        // 1000000 to 1999999; a range wholly outside gives first > last and is skipped.
        const double first = std::max(*low, static_cast<double>(kFirstPrefix));
        const double last = std::min(*high, static_cast<double>(kLastPrefix));
        if (first > last) {
            continue;
        }
        // The key ends each UTF-8 text with NUL, so ("ab", "c") and ("a", "bc") stay apart.
        triple.clear();
        for (int column = 2; column <= 4; ++column) {
            const std::string_view utf8 = stmt.textView(column);
            triple.append(utf8);
            triple += '\0';
        }
        auto found = places.find(triple);
        if (found == places.end()) {
            // The id is the place count before this place's three ends are pushed.
            const auto id = static_cast<std::uint32_t>(textEnds.size() / 3);
            for (int column = 2; column <= 4; ++column) {
                text += platform::gbk::fromUtf8(stmt.textView(column));
                textEnds.push_back(static_cast<std::uint32_t>(text.size()));
            }
            found = places.emplace(triple, id).first;
        }
        const std::uint32_t id = found->second;
        for (auto prefix = static_cast<std::uint32_t>(first); prefix <= static_cast<std::uint32_t>(last); ++prefix) {
            std::uint32_t& slot = slots[prefix - kFirstPrefix];
            // An empty slot takes the id; a second record turns it into a shared list of both ids,
            // tagged kShared with its index in shared; later records append, one entry per record
            // even when places repeat.
            if (slot == kEmpty) {
                slot = id;
            } else if ((slot & kShared) == 0) {
                shared.push_back({slot, id});
                slot = kShared | static_cast<std::uint32_t>(shared.size() - 1);
            } else {
                shared[slot & ~kShared].push_back(id);
            }
        }
    }

    // Each list is flattened as its length then its ids: shared {{4, 7}, {1, 2, 3}} becomes lists
    // {2, 4, 7, 3, 1, 2, 3} with listAt {0, 3}.
    std::vector<std::uint32_t> lists;
    std::vector<std::uint32_t> listAt(shared.size());
    for (std::size_t i = 0; i < shared.size(); ++i) {
        listAt[i] = static_cast<std::uint32_t>(lists.size());
        lists.push_back(static_cast<std::uint32_t>(shared[i].size()));
        lists.insert(lists.end(), shared[i].begin(), shared[i].end());
    }
    // Shared slots are retagged from their index in shared to their list's offset, as find() and
    // checkArrays() expect.
    for (std::uint32_t& slot : slots) {
        if (slot != kEmpty && (slot & kShared) != 0) {
            slot = kShared | listAt[slot & ~kShared];
        }
    }
    // Dropping the owner and the add()ed entries leaves the table's records as the whole index.
    m_owner.reset();
    m_ownSlots = std::move(slots);
    m_ownLists = std::move(lists);
    m_ownTextEnds = std::move(textEnds);
    m_ownText = std::move(text);
    m_addedPlaces.clear();
    m_added.clear();
    adoptArrays({m_ownSlots, m_ownLists, m_ownTextEnds, m_ownText});
}

void PrefixIndex::add(std::uint32_t prefix, const std::string& sec, const std::string& city, const std::string& type)
{
    if (prefix < kFirstPrefix || prefix > kLastPrefix) {
        return;
    }
    // The entry copies the places the prefix holds now, from the arrays or an earlier add(), then
    // appends the new one: slot place 5, ten places, no adds gives {5, 10}.
    const PrefixHits before = find(prefix);
    std::vector<std::uint32_t> ids(before.begin(), before.end());
    // placeCount() is read before the texts are pushed, so the new id is the first past every
    // existing place.
    ids.push_back(static_cast<std::uint32_t>(placeCount()));
    m_addedPlaces.push_back(sec);
    m_addedPlaces.push_back(city);
    m_addedPlaces.push_back(type);
    m_added[prefix] = std::move(ids);
}

PlaceTexts PrefixIndex::place(std::uint32_t id) const
{
    // Ids from m_placeCount up are added places: with m_placeCount 10, id 11 reads
    // m_addedPlaces[3] to [5].
    if (id >= m_placeCount) {
        const std::size_t at = static_cast<std::size_t>(id - m_placeCount) * 3;
        return {m_addedPlaces[at], m_addedPlaces[at + 1], m_addedPlaces[at + 2]};
    }
    const std::size_t at = static_cast<std::size_t>(id) * 3;
    const std::uint32_t secBegin = at == 0 ? 0 : m_textEnds[at - 1];
    const std::uint32_t cityBegin = m_textEnds[at];
    const std::uint32_t typeBegin = m_textEnds[at + 1];
    return {m_text.substr(secBegin, cityBegin - secBegin), m_text.substr(cityBegin, typeBegin - cityBegin),
            m_text.substr(typeBegin, m_textEnds[at + 2] - typeBegin)};
}

std::size_t PrefixIndex::coveredPrefixes() const
{
    std::size_t covered = 0;
    for (std::uint32_t i = 0; i < kSlotCount; ++i) {
        covered += m_slots[i] != kEmpty ? 1 : 0;
    }
    for (const auto& [prefix, places] : m_added) {
        // An added prefix counts only when its slot is empty, since a slot with records was
        // counted above.
        covered += m_slots[prefix - kFirstPrefix] == kEmpty && !places.empty() ? 1 : 0;
    }
    return covered;
}

} // namespace tarvel::core
