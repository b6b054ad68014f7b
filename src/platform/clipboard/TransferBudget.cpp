/*
 * Keeps the newest files, with incoming first, for as long as each next one fits the limit, and
 * returns the older rest as the transfers to end.
 */
#include "platform/clipboard/TransferBudget.h"

#include <algorithm>

namespace plat {

std::vector<TransferBudget::File> TransferBudget::ToGiveUp(const std::vector<File>& held, File incoming) const {
    // The files by their latest transfer, newest first, after incoming.
    std::vector<File> byUse{incoming};
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (std::find(byUse.begin(), byUse.end(), *it) == byUse.end()) byUse.push_back(*it);
    std::size_t total = incoming->size();
    std::size_t kept = 1;
    // Room left is limit minus total, clamped to zero so it cannot underflow. With limit 10 and
    // total 7, a 3-byte file is kept but a 4-byte one stops the loop, and every file after it is
    // given up too.
    while (kept < byUse.size() && byUse[kept]->size() <= limit_ - std::min(total, limit_))
        total += byUse[kept++]->size();
    return {byUse.begin() + static_cast<std::ptrdiff_t>(kept), byUse.end()};
}

}  // namespace plat
