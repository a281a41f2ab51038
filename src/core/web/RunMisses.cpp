// One run's memory of its misses: nothing of it outlives the run, so the next run asks again.
#include "RunMisses.h"

namespace tarvel::core {

RunMisses::Ask RunMisses::ask(std::uint32_t prefix) const
{
    if (m_giveUp.gaveUp()) {
        return Ask::GaveUp;
    }
    return m_unanswered.count(prefix) != 0 ? Ask::Unanswered : Ask::Fetch;
}

const std::vector<PrefixTexts>& RunMisses::settle(std::uint32_t prefix, const WebOutcome& outcome)
{
    if (outcome.rows.empty()) {
        m_unanswered.insert(prefix);
        return outcome.rows;
    }
    if (outcome.kind == WebOutcome::Kind::Refused) {
        m_kept[prefix] = outcome.rows;
    }
    return outcome.rows;
}

const std::vector<PrefixTexts>* RunMisses::kept(std::uint32_t prefix) const
{
    const auto found = m_kept.find(prefix);
    return found == m_kept.end() ? nullptr : &found->second;
}

} // namespace tarvel::core
