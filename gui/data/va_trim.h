// Value texts of the watch engine.
#pragma once

// Removes in place the leading underscores that the kernel's names carry
// from every identifier of TEXT.
void vaTrimBar(char* text);
