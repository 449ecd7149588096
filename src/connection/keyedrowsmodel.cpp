#include "connection/keyedrowsmodel.h"

#include <QHash>

namespace keyedrows_detail {

namespace {

// Counts marked slots below a slot, with marks added and taken away as rows move.
class SlotCounter
{
public:
    explicit SlotCounter(int size) : m_tree(std::size_t(size) + 1, 0) { }
    void add(int slot, int delta)
    {
        for (std::size_t i = std::size_t(slot) + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }
    // Marks on the slots before `slot`.
    int below(int slot) const
    {
        int sum = 0;
        for (std::size_t i = std::size_t(slot); i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }

private:
    std::vector<int> m_tree;
};

// Which entries of `values` (distinct) form a longest increasing run, in O(n log n).
std::vector<bool> longestIncreasing(const std::vector<int> &values)
{
    const int n = int(values.size());
    std::vector<int> ends; // ends[k]: the entry ending the best run of length k + 1
    std::vector<int> previous(std::size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const auto at =
            std::lower_bound(ends.begin(), ends.end(), values[std::size_t(i)],
                             [&values](int entry, int value) { return values[std::size_t(entry)] < value; });
        if (at != ends.begin())
            previous[std::size_t(i)] = *(at - 1);
        if (at == ends.end())
            ends.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(std::size_t(n), false);
    for (int i = ends.empty() ? -1 : ends.back(); i >= 0; i = previous[std::size_t(i)])
        kept[std::size_t(i)] = true;
    return kept;
}

// The moves that put the kept rows, whose places in the new list are `targets` (distinct, in
// present order), into the order of those places. The rows of a longest increasing run stay;
// every other row moves once, straight to its final place next to the rows that stay.
std::vector<Plan::Move> movesFor(const std::vector<int> &targets, int places, int offset)
{
    const int m = int(targets.size());
    if (std::is_sorted(targets.begin(), targets.end()))
        return {};
    const std::vector<bool> stays = longestIncreasing(targets);

    std::vector<int> byTarget(std::size_t(places), -1);
    for (int row = 0; row < m; ++row)
        byTarget[std::size_t(targets[std::size_t(row)])] = row;

    // Each moving row goes after the staying row with the next lower place (group 0: before
    // them all); a group holds its rows in the order of their places.
    std::vector<int> after(std::size_t(m), -1);
    std::vector<int> groupSize(std::size_t(m) + 1, 0);
    int lastStaying = -1;
    for (const int row : byTarget) {
        if (row < 0)
            continue;
        if (stays[std::size_t(row)]) {
            lastStaying = row;
        } else {
            after[std::size_t(row)] = lastStaying;
            ++groupSize[std::size_t(lastStaying + 1)];
        }
    }
    // Slots: every row's present slot in present order, each staying row followed by the slots
    // its group moves into. The list at any moment is its marked slots in slot order.
    std::vector<int> slotOf(std::size_t(m), 0);
    std::vector<int> nextInGroup(std::size_t(m) + 1);
    int slotCount = 0;
    nextInGroup[0] = slotCount;
    slotCount += groupSize[0];
    for (int row = 0; row < m; ++row) {
        slotOf[std::size_t(row)] = slotCount++;
        nextInGroup[std::size_t(row) + 1] = slotCount;
        slotCount += groupSize[std::size_t(row) + 1];
    }
    SlotCounter marks(slotCount);
    for (int row = 0; row < m; ++row)
        marks.add(slotOf[std::size_t(row)], 1);

    std::vector<Plan::Move> moves;
    moves.reserve(std::size_t(m));
    for (const int row : byTarget) {
        if (row < 0 || stays[std::size_t(row)])
            continue;
        const int from = marks.below(slotOf[std::size_t(row)]);
        marks.add(slotOf[std::size_t(row)], -1);
        const int slot = nextInGroup[std::size_t(after[std::size_t(row)] + 1)]++;
        const int to = marks.below(slot);
        marks.add(slot, 1);
        moves.push_back({offset + from, offset + to});
    }
    return moves;
}

} // namespace

Plan plan(const QList<QString> &current, const QList<QString> &wanted, int offset)
{
    Plan steps;
    const int m = int(current.size());
    const int n = int(wanted.size());

    // Each key's rows in the new list, in order: its first row, then a chain.
    QHash<QString, int> firstOf;
    firstOf.reserve(n);
    std::vector<int> sameAfter(std::size_t(n), -1);
    for (int j = n - 1; j >= 0; --j) {
        const auto it = firstOf.find(wanted.at(j));
        if (it == firstOf.end()) {
            firstOf.insert(wanted.at(j), j);
        } else {
            sameAfter[std::size_t(j)] = *it;
            *it = j;
        }
    }
    // The n-th present row of a key takes the n-th new row of it.
    std::vector<int> partner(std::size_t(m), -1);
    std::vector<bool> taken(std::size_t(n), false);
    for (int i = 0; i < m; ++i) {
        const auto it = firstOf.find(current.at(i));
        if (it == firstOf.end() || *it < 0)
            continue;
        partner[std::size_t(i)] = *it;
        taken[std::size_t(*it)] = true;
        *it = sameAfter[std::size_t(*it)];
    }

    for (int i = m - 1; i >= 0;) {
        if (partner[std::size_t(i)] >= 0) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && partner[std::size_t(first) - 1] < 0)
            --first;
        steps.removals.push_back({offset + first, i - first + 1});
        i = first - 1;
    }

    std::vector<int> targets;
    targets.reserve(std::size_t(m));
    for (const int j : partner) {
        if (j >= 0)
            targets.push_back(j);
    }
    steps.moves = movesFor(targets, n, offset);

    for (int j = 0; j < n;) {
        if (taken[std::size_t(j)]) {
            ++j;
            continue;
        }
        int end = j;
        while (end < n && !taken[std::size_t(end)])
            ++end;
        steps.inserts.push_back({offset + j, end - j});
        j = end;
    }
    return steps;
}

} // namespace keyedrows_detail
