#include "inst_ticks.h"

#include <cstdlib>
#include <deque>

namespace {

// Sets TICK on every product below I through the sub-product lists.
void below(const std::vector<ProductRecord>& products, unsigned i, bool tick,
           std::vector<bool>& ticks) {
    std::vector<bool> seen(products.size(), false);
    std::deque<unsigned> todo{i};
    seen[i] = true;
    while (!todo.empty()) {
        const unsigned p = todo.front();
        todo.pop_front();
        for (unsigned s : products[p].subs)
            if (s < products.size() && !seen[s]) {
                seen[s] = true;
                ticks[s] = tick;
                todo.push_back(s);
            }
    }
}

bool anySubTicked(const ProductRecord& p, const std::vector<bool>& ticks) {
    for (unsigned s : p.subs)
        if (s < ticks.size() && ticks[s]) return true;
    return false;
}

} // namespace

std::vector<bool> PropagateTicks(const std::vector<ProductRecord>& products,
                                 const std::vector<bool>& stored, const std::vector<bool>& current) {
    std::vector<bool> ticks = stored;
    ticks.resize(products.size(), false);
    for (unsigned i = 0; i < products.size() && i < current.size(); ++i) {
        if (i < stored.size() && current[i] == stored[i]) continue;
        const bool tick = current[i];
        ticks[i] = tick;
        below(products, i, tick, ticks);
        std::vector<bool> seen(products.size(), false);
        seen[i] = true;
        for (unsigned p = i; !products[p].parents.empty();) {
            const unsigned up = products[p].parents[0];
            if (up >= products.size() || seen[up]) break;
            seen[up] = true;
            if (tick)
                ticks[up] = true;
            else if (anySubTicked(products[up], ticks))
                break;
            else
                ticks[up] = false;
            p = up;
        }
    }
    return ticks;
}

unsigned ProductDepth(const std::vector<ProductRecord>& products, unsigned i) {
    std::vector<bool> seen(products.size(), false);
    unsigned depth = 0;
    while (i < products.size() && !seen[i] && !products[i].parents.empty()) {
        seen[i] = true;
        i = products[i].parents[0];
        ++depth;
    }
    return depth;
}

std::string ShownProductName(const std::vector<ProductRecord>& products, unsigned i) {
    const unsigned depth = ProductDepth(products, i);
    if (depth == 0) return products[i].name;
    return std::string(5 * (depth - 1), ' ') + " +-- " + products[i].name;
}

std::string ShownProductSize(const ProductRecord& p) {
    const std::string kb = FormatThousands(p.size) + "KB";
    return kb == "0KB" ? std::string() : kb;
}

unsigned TickedSizeKB(const std::vector<ProductRecord>& products, const std::vector<bool>& ticks) {
    unsigned sum = 0;
    for (size_t i = 0; i < products.size() && i < ticks.size(); ++i)
        if (ticks[i]) sum += unsigned(std::strtoul(products[i].size.c_str(), nullptr, 10));
    return sum;
}
