// The product list's ticks kept consistent with the products' links, the
// names as the list shows them, and the space the ticked products need.
#pragma once
#include "inst_list.h"

#include <string>
#include <vector>

// The ticks after the user changed CURRENT from STORED (one a product): a
// newly ticked product ticks its sub-products (and theirs) and its chain of
// first parents; a newly unticked one unticks its sub-products (and
// theirs), then each first parent up the chain that keeps no ticked
// sub-product. Every walk visits a product once, so a cycle ends.
std::vector<bool> PropagateTicks(const std::vector<ProductRecord>& products,
                                 const std::vector<bool>& stored, const std::vector<bool>& current);

// The steps along first parents to a product without parents.
unsigned ProductDepth(const std::vector<ProductRecord>& products, unsigned i);
// The name in the list: indented below its first parent.
std::string ShownProductName(const std::vector<ProductRecord>& products, unsigned i);
// The size column: "1,234KB", or empty for 0.
std::string ShownProductSize(const ProductRecord& p);
// The kilobytes of the ticked products.
unsigned TickedSizeKB(const std::vector<ProductRecord>& products, const std::vector<bool>& ticks);
