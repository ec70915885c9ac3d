// A list node's local memory locked for the scope of one access.
#pragma once
#include "util/hlst.h"
#include "util/lmem.h"

template <class T> class NodeLock {
  public:
    explicit NodeLock(HLST h) : h_(h), n_(h ? static_cast<T*>(guiLocalLock(h)) : nullptr) {}
    ~NodeLock() {
        if (n_) guiLocalUnlock(h_);
    }
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;
    T* operator->() const { return n_; }
    explicit operator bool() const { return n_ != nullptr; }

  private:
    HLST h_;
    T* n_;
};
