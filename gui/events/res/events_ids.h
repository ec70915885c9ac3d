// Ids of the event windows. String-table ids stay numbers in events.rc.
#pragma once
