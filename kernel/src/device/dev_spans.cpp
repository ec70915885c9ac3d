// Spans of a device file or database that records refer to, grouped into
// runs that are read once.
#include "dev_data.h"

#include <algorithm>

std::vector<DevSpanRun> devSpanRuns(std::vector<DevSpan>& spans, uint32_t align) {
    std::sort(spans.begin(), spans.end(), [align](const DevSpan& a, const DevSpan& b) {
        return a.first % align != b.first % align ? a.first % align < b.first % align
                                                  : a.first < b.first;
    });
    std::vector<DevSpanRun> runs;
    for (size_t i = 0; i < spans.size();) {
        DevSpanRun run{spans[i].first, spans[i].last, i, i + 1};
        while (run.to < spans.size() && spans[run.to].first % align == run.first % align &&
               spans[run.to].first <= run.last)
            run.last = std::max(run.last, spans[run.to++].last);
        runs.push_back(run);
        i = run.to;
    }
    return runs;
}
