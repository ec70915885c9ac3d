// Ids of the trace windows. String-table ids stay numbers in trace.rc.
#pragma once
