// Run-time classes, the string and the collections.
#include "mfc/object.h"

#include "mfc/gui32.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// Implements class lookup by name, string editing and formatting, and the pointer containers.
// Class records link themselves into the g_classes list through AFX_CLASSINIT, and FromName
// searches it so that CreateObject can build an object from a name. CString works on a std::string
// and mostly clamps or tolerates odd arguments, whereas the containers throw std::out_of_range for
// null positions and bad indices. CObList funnels its insertions through InsertBefore and
// InsertAfter; neither container deletes the objects it points to.
CRuntimeClass* g_classes = nullptr;
} // namespace

// The root of the hierarchy: its null base ends the walk in IsDerivedFrom, and without a factory
// CreateObject gives null.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), nullptr, nullptr, nullptr};

// Pushes the record on the front of the list. g_classes is null before any constructor runs, so
// static records may register in any order. The record is linked, not copied, and must stay alive.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* c) {
    c->m_pNextClass = g_classes;
    g_classes = c;
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* c) const {
    return GetRuntimeClass()->IsDerivedFrom(c);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Compares record addresses up the base chain. A class counts as derived from itself; a null base
// gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name) return nullptr;
    for (const CRuntimeClass* c = g_classes; c; c = c->m_pNextClass)
        if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
    return nullptr;
}

// Null means either an unknown name or a class without a factory.
CObject* CRuntimeClass::CreateObject(const char* name) {
    const CRuntimeClass* c = FromName(name);
    return c ? c->CreateObject() : nullptr;
}

int CString::Compare(const char* s) const {
    return std::strcmp(m_s.c_str(), s ? s : "");
}

int CString::CompareNoCase(const char* s) const {
    return strcasecmp(m_s.c_str(), s ? s : "");
}

CString CString::Left(int n) const {
    return CString(m_s.substr(0, static_cast<size_t>(std::clamp(n, 0, GetLength()))));
}

CString CString::Right(int n) const {
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(n)));
}

// A negative n means the rest. On "hello", Mid(3, 9) has 2 characters left, so n becomes 2 and the
// result is "lo".
CString CString::Mid(int first, int n) const {
    first = std::clamp(first, 0, GetLength());
    int left = GetLength() - first;
    if (n < 0 || n > left) n = left;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

int CString::Find(char c, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t p = m_s.find(c, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* s, int start) const {
    // Unlike the character search, start may equal the length, where an empty s still matches.
    if (!s || start < 0 || start > GetLength()) return -1;
    size_t p = m_s.find(s, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char c) const {
    size_t p = m_s.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

void CString::MakeUpper() {
    for (char& c : m_s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
    for (char& c : m_s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::TrimLeft() {
    size_t n = 0;
    while (n < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[n])))
        ++n;
    m_s.erase(0, n);
}

void CString::TrimRight() {
    while (!m_s.empty() && std::isspace(static_cast<unsigned char>(m_s.back())))
        m_s.pop_back();
}

int CString::Replace(const char* from, const char* to) {
    if (!from || !*from) return 0;
    std::string with = to ? to : "";
    size_t len = std::strlen(from);
    int n = 0;
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends: "aba" becomes
    // "aabaa" with a count of 2.
    for (size_t p = m_s.find(from); p != std::string::npos; p = m_s.find(from, p + with.size())) {
        m_s.replace(p, len, with);
        ++n;
    }
    return n;
}

void CString::Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
}

void CString::FormatV(const char* fmt, va_list args) {
    // The Windows length modifiers in their Linux spelling: I64 is ll, and
    // l (32 bits on Windows) is dropped.
    std::string f;
    for (const char* p = fmt ? fmt : ""; *p; ++p) {
        f += *p;
        if (*p != '%') continue;
        // Both signs of "%%" are consumed here, so the second can't be taken for the start of a
        // conversion.
        if (p[1] == '%') {
            f += *++p;
            continue;
        }
        // Copies flags, width and precision to reach the length modifier: "%08lX" becomes "%08X"
        // and "%I64d" becomes "%lld". The test of p[1] comes first because strchr also finds the
        // terminating zero.
        while (p[1] && std::strchr("-+ #0123456789.*", p[1]))
            f += *++p;
        if (std::strncmp(p + 1, "I64", 3) == 0) {
            f += "ll";
            p += 3;
        } else if (p[1] == 'l' && p[2] != 'l' && p[2] && std::strchr("diouxX", p[2])) {
            ++p;
        }
    }
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, f.c_str(), args);
    if (n < 0) {
        va_end(again);
        m_s.clear();
        return;
    }
    // One byte more for the zero vsnprintf writes, cut off again below.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), f.c_str(), again);
    va_end(again);
    out.resize(static_cast<size_t>(n));
    // Assigned last, so an argument may point into this very string.
    m_s = std::move(out);
}

BOOL CString::LoadString(UINT id) {
    char buf[4096];
    int n = LoadStringA(nullptr, id, buf, sizeof buf);
    // On failure the string keeps its old value.
    if (n <= 0) return FALSE;
    m_s.assign(buf, static_cast<size_t>(n));
    return TRUE;
}

// Only grows the string, and GetLength reports the grown size until ReleaseBuffer. The pointer is
// good until the string next changes.
char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first zero: after GetBuffer(256) and writing "abc", the
    // string shrinks to 3.
    if (newLength < 0) newLength = static_cast<int>(std::strlen(m_s.c_str()));
    m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

// The head's prev and the tail's next are null. A POSITION is the address of a node, valid until
// that node is removed.
struct CObList::Node {
    Node* prev;
    Node* next;
    CObject* data;
};

namespace {
CObList::Node* nodeOf(POSITION p) {
    if (!p) throw std::out_of_range("CObList: null position");
    return reinterpret_cast<CObList::Node*>(p);
}
POSITION posOf(CObList::Node* n) {
    return reinterpret_cast<POSITION>(n);
}
} // namespace

CObList::~CObList() {
    RemoveAll();
}

POSITION CObList::AddHead(CObject* p) {
    return m_head ? InsertBefore(posOf(m_head), p) : InsertAfter(nullptr, p);
}

POSITION CObList::AddTail(CObject* p) {
    return InsertAfter(posOf(m_tail), p);
}

CObject* CObList::RemoveHead() {
    // Copies the pointer out before RemoveAt frees its node; an empty list throws here.
    CObject* p = GetHead();
    RemoveAt(posOf(m_head));
    return p;
}

CObject* CObList::RemoveTail() {
    CObject* p = GetTail();
    RemoveAt(posOf(m_tail));
    return p;
}

void CObList::RemoveAll() {
    while (m_head) {
        Node* n = m_head;
        m_head = n->next;
        delete n;
    }
    m_tail = nullptr;
    m_count = 0;
}

CObject*& CObList::GetHead() {
    return nodeOf(posOf(m_head))->data;
}

CObject*& CObList::GetTail() {
    return nodeOf(posOf(m_tail))->data;
}

POSITION CObList::GetHeadPosition() const {
    return posOf(m_head);
}

POSITION CObList::GetTailPosition() const {
    return posOf(m_tail);
}

// Moves pos on before returning, to null after the last node. The reference is into the node just
// left and dies with it.
CObject*& CObList::GetNext(POSITION& pos) const {
    Node* n = nodeOf(pos);
    pos = posOf(n->next);
    return n->data;
}

CObject*& CObList::GetPrev(POSITION& pos) const {
    Node* n = nodeOf(pos);
    pos = posOf(n->prev);
    return n->data;
}

CObject*& CObList::GetAt(POSITION pos) const {
    return nodeOf(pos)->data;
}

void CObList::SetAt(POSITION pos, CObject* p) {
    nodeOf(pos)->data = p;
}

// A missing neighbour means the node is at that end, so m_head or m_tail is changed instead;
// removing the only node sets both to null.
void CObList::RemoveAt(POSITION pos) {
    Node* n = nodeOf(pos);
    (n->prev ? n->prev->next : m_head) = n->next;
    (n->next ? n->next->prev : m_tail) = n->prev;
    delete n;
    --m_count;
}

POSITION CObList::InsertBefore(POSITION pos, CObject* p) {
    // No endless recursion with AddHead: that comes back here only with a real head, and uses
    // InsertAfter for an empty list.
    if (!pos) return AddHead(p);
    Node* at = nodeOf(pos);
    Node* n = new Node{at->prev, at, p};
    (at->prev ? at->prev->next : m_head) = n;
    at->prev = n;
    ++m_count;
    return posOf(n);
}

POSITION CObList::InsertAfter(POSITION pos, CObject* p) {
    // The null position is how AddHead and AddTail place the first node of an empty list.
    Node* at = pos ? nodeOf(pos) : nullptr;
    Node* n = new Node{at, at ? at->next : nullptr, p};
    if (at) {
        (at->next ? at->next->prev : m_tail) = n;
        at->next = n;
    } else {
        m_head = m_tail = n;
    }
    ++m_count;
    return posOf(n);
}

// The search starts behind after, so passing the last hit finds the next duplicate.
POSITION CObList::Find(CObject* p, POSITION after) const {
    for (Node* n = after ? nodeOf(after)->next : m_head; n; n = n->next)
        if (n->data == p) return posOf(n);
    return nullptr;
}

POSITION CObList::FindIndex(int index) const {
    if (index < 0 || index >= m_count) return nullptr;
    Node* n = m_head;
    while (index--)
        n = n->next;
    return posOf(n);
}

// New slots are null, a negative size counts as 0, and the growth hint is ignored.
void CPtrArray::SetSize(int n, int) {
    m_v.resize(static_cast<size_t>(std::max(0, n)), nullptr);
}

int CPtrArray::Add(void* p) {
    m_v.push_back(p);
    return GetUpperBound();
}

void CPtrArray::SetAtGrow(int i, void* p) {
    if (i < 0) throw std::out_of_range("CPtrArray: negative index");
    // With 2 elements, index 5 grows the array to 6 and leaves slots 2 to 4 null.
    if (i >= GetSize()) SetSize(i + 1);
    m_v[static_cast<size_t>(i)] = p;
}

void CPtrArray::InsertAt(int i, void* p, int count) {
    if (i < 0 || count < 0) throw std::out_of_range("CPtrArray: negative index");
    // Pads with nulls up to i first: 2 elements, i = 4 and count = 2 give 4, then 6.
    if (i > GetSize()) SetSize(i);
    m_v.insert(m_v.begin() + i, static_cast<size_t>(count), p);
}

void CPtrArray::RemoveAt(int i, int count) {
    // The range may end exactly at the size: with 3 elements, RemoveAt(1, 2) passes as 1 + 2 = 3.
    if (i < 0 || count < 0 || i + count > GetSize()) throw std::out_of_range("CPtrArray: range");
    m_v.erase(m_v.begin() + i, m_v.begin() + i + count);
}
