// Objects with run-time classes, the string and the two collections.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>
#include <vector>

// Gives classes a run-time record that supports type tests and creation by name, and adds a byte
// string and two containers of raw pointers. The DECLARE_ macros put a static record and a virtual
// getter in a class, and the IMPLEMENT_ macros define them in one source file. There a static
// AFX_CLASSINIT object registers the record during static initialization, so a lookup by name
// depends on that having run. Records point to their base's record, which forms the chain for
// derivation tests.
class CObject;

// A class's run-time record: its name, its base and, for classes that can
// be made by name, a creator.
struct CRuntimeClass {
    // The macros fill this struct by position, so the order name, size, creator, base, next must
    // stay as it is.
    const char* m_lpszClassName;
    int m_nObjectSize;
    // Null for IMPLEMENT_DYNAMIC classes; IMPLEMENT_DYNCREATE stores the class's static
    // CreateObject here.
    CObject* (*m_pfnCreateObject)();
    // An address constant in the macros, so the link holds whatever order the source files are
    // initialized in.
    const CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass; // every record, for FromName

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // The record of a class made with IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE.
    static const CRuntimeClass* FromName(const char* name);
    static CObject* CreateObject(const char* name);
};

// Links a record into the list that FromName searches.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* c);
};

class CObject {
  public:
    virtual ~CObject() = default;
    // Virtual, so a call through a base pointer answers the object's own record. A class without a
    // DECLARE_ macro answers the record of its nearest base that has one.
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* c) const;
    static CRuntimeClass classCObject;

  protected:
    CObject() = default;
};

// RUNTIME_CLASS(CWnd) becomes (&CWnd::classCWnd). The argument must be a bare class name, because
// it is pasted into an identifier.
#define RUNTIME_CLASS(name) (&name::class##name)
// Leaves the access at public for the members that follow it.
#define DECLARE_DYNAMIC(name)                                                                      \
  public:                                                                                          \
    static CRuntimeClass class##name;                                                              \
    CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(name)                                                                    \
    DECLARE_DYNAMIC(name)                                                                          \
    static CObject* CreateObject();
// Use it once per class, at namespace scope in a source file. The record comes before the object
// that registers it, and one file's objects are initialized in that order.
#define IMPLEMENT_RUNTIMECLASS_(name, base, creator)                                               \
    CRuntimeClass name::class##name = {#name, sizeof(name), creator, RUNTIME_CLASS(base),          \
                                       nullptr};                                                   \
    static AFX_CLASSINIT _init_##name(&name::class##name);                                         \
    CRuntimeClass* name::GetRuntimeClass() const {                                                 \
        return &name::class##name;                                                                 \
    }
#define IMPLEMENT_DYNAMIC(name, base) IMPLEMENT_RUNTIMECLASS_(name, base, nullptr)
// The creator uses new without arguments, so the class needs a default constructor, and the caller
// owns the result.
#define IMPLEMENT_DYNCREATE(name, base)                                                            \
    CObject* name::CreateObject() {                                                                \
        return new name;                                                                           \
    }                                                                                              \
    IMPLEMENT_RUNTIMECLASS_(name, base, name::CreateObject)

// A byte string (UTF-8 text).
class CString {
  public:
    CString() = default;
    // Null becomes empty text.
    CString(const char* s) : m_s(s ? s : "") {}
    // Takes exactly N bytes, zero bytes included. N must not be negative, as the cast would make
    // it a huge length.
    CString(const char* s, int n) : m_s(s, static_cast<size_t>(n)) {}
    CString(char c, int n = 1) : m_s(static_cast<size_t>(n), c) {}
    CString(const std::string& s) : m_s(s) {}

    // Counts bytes, not characters: "é" in UTF-8 has length 2.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    // The pointer belongs to the string and lasts only until the string changes or dies.
    operator const char*() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    // at() throws std::out_of_range for an index equal to the length, and for a negative one,
    // which the cast makes huge.
    char GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    void SetAt(int i, char c) { m_s.at(static_cast<size_t>(i)) = c; }
    // Taking an int makes s[0] choose this checked member over the pointer conversion with
    // built-in indexing.
    char operator[](int i) const { return GetAt(i); }

    CString& operator=(const char* s) {
        m_s = s ? s : "";
        return *this;
    }
    CString& operator+=(const CString& s) {
        m_s += s.m_s;
        return *this;
    }
    CString& operator+=(const char* s) {
        if (s) m_s += s;
        return *this;
    }
    CString& operator+=(char c) {
        m_s += c;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return a + CString(b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a) + b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    // Orders by unsigned byte values, so "Z" comes before "a".
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    int Compare(const char* s) const;
    int CompareNoCase(const char* s) const;
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first, int n = -1) const;
    int Find(char c, int start = 0) const;
    int Find(const char* s, int start = 0) const;
    int ReverseFind(char c) const;
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    int Replace(const char* from, const char* to);
    // printf formatting with the Windows widths: "%I64d", "%I64x" 64-bit,
    // "%ld", "%lx" 32-bit.
    void Format(const char* fmt, ...);
    void FormatV(const char* fmt, va_list args);
    // The string resource ID in the current language.
    BOOL LoadString(UINT id);
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

  private:
    std::string m_s;
};

// A list of object pointers; a POSITION walks it.
typedef struct __POSITION* POSITION;
// Has no DECLARE_DYNAMIC, so its run-time class is that of CObject.
class CObList : public CObject {
  public:
    ~CObList() override;
    int GetCount() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }
    POSITION AddHead(CObject* p);
    POSITION AddTail(CObject* p);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAll();
    CObject*& GetHead();
    CObject*& GetTail();
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // POS is taken by reference so that the call can move it; the answer is the stored slot
    // itself, which the caller may overwrite.
    CObject*& GetNext(POSITION& pos) const;
    CObject*& GetPrev(POSITION& pos) const;
    CObject*& GetAt(POSITION pos) const;
    void SetAt(POSITION pos, CObject* p);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, CObject* p);
    POSITION InsertAfter(POSITION pos, CObject* p);
    POSITION Find(CObject* p, POSITION after = nullptr) const;
    POSITION FindIndex(int index) const;
    // Left incomplete here, so users of the header hold nodes only as opaque POSITIONs.
    struct Node;

  private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

// A growable array of pointers.
class CPtrArray : public CObject {
  public:
    int GetSize() const { return static_cast<int>(m_v.size()); }
    // Is -1 for an empty array, so a loop up to and including it runs zero times.
    int GetUpperBound() const { return GetSize() - 1; }
    void SetSize(int n, int growBy = -1);
    void* GetAt(int i) const { return m_v.at(static_cast<size_t>(i)); }
    void SetAt(int i, void* p) { m_v.at(static_cast<size_t>(i)) = p; }
    // The reference goes stale when a later call makes the vector reallocate.
    void*& ElementAt(int i) { return m_v.at(static_cast<size_t>(i)); }
    void* operator[](int i) const { return GetAt(i); }
    void*& operator[](int i) { return ElementAt(i); }
    int Add(void* p);
    void SetAtGrow(int i, void* p);
    void InsertAt(int i, void* p, int count = 1);
    void RemoveAt(int i, int count = 1);
    // Drops the pointers without deleting what they point to, and keeps the capacity until
    // FreeExtra.
    void RemoveAll() { m_v.clear(); }
    void FreeExtra() { m_v.shrink_to_fit(); }

  private:
    std::vector<void*> m_v;
};
