/*
 * Holds an XML document as a tree of elements, child lists, attributes and texts carved from a
 * page-based bump allocator, with element and attribute names interned once per document in a hash
 * set. A TEKXML is itself the root element and gets its tree in one of two ways. OpenLevel,
 * AddElement and CloseLevel build it by moving a cursor made of a current element and a current
 * list. LoadFromStream runs TEKXMLReader over windows-1250 bytes and decodes names, values and
 * texts to UTF-8. Reading enforces a nesting depth, a node budget and 32-bit text lengths, reports
 * where it stopped through Failed and ErrorText, and lets an optional IEKXMLReadObserver see
 * elements as they are read or take the children of one element out of the tree in batches
 * together with their pages. GetXMLText and GetDocumentText write the tree back without recursion.
 */
#include "EKXML.h"

#include "EKWin1250.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace {

// One shared empty string for the whole program; its address stands for an empty name, so interned
// name pointers and an element's name are never null.
const std::string &EmptyName()
{
    static const std::string empty;
    return empty;
}

// Every text and name of the tree is stored with a 32-bit length.
constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();

// One table entry: the UTF-8 bytes of a single windows-1250 byte. The three-byte field bounds what
// Win1250CharUtf8 may return for any byte, since its whole result is copied into it.
struct Utf8Of
{
    char bytes[3];
    // Count of the bytes in bytes that are used; DecodeText sums these to size its output.
    unsigned char length;
};

// UTF-8 of every windows-1250 byte, built once from the shared codec.
const std::array<Utf8Of, 256> &Utf8Table()
{
    // Built on first use by a function-local static, which C++ initializes exactly once even when
    // threads race to it.
    static const std::array<Utf8Of, 256> table = [] {
        std::array<Utf8Of, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string_view u = Win1250CharUtf8(static_cast<unsigned char>(b));
            t[b].length = static_cast<unsigned char>(u.size());
            std::memcpy(t[b].bytes, u.data(), u.size());
        }
        return t;
    }();
    return table;
}

// True when any byte is 0x80 or above; below that windows-1250 and UTF-8 agree, so such runs are
// copied without decoding.
bool HasHighBytes(const char *p, const char *end)
{
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return true;
    return false;
}

// Transparent hash and equality let the name set be searched with a string_view, so a lookup
// builds no std::string; only a new name is copied into the set.
struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NameEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

} // namespace

// Pages of a bump allocator and its place in the last of them.
struct TEKXMLArena
{
    // Owns every page; a page is freed only when the arena is destroyed or its pages are moved
    // out.
    std::vector<std::unique_ptr<char[]>> Pages;
    // The free space of the newest page runs from Next to Limit; both are null before the first
    // page, which sends the first allocation to the slow path.
    char *Next = nullptr;
    char *Limit = nullptr;
    // Doubled before each new page up to MaxPage, so pages are 1024 bytes, then 2048, and so on
    // until 256 KiB, after which they stay at that size.
    std::size_t PageSize = 512;
    std::size_t MaxPage = 256 * 1024;
    std::size_t Held = 0; // bytes of all pages
};

// Storage of one document: a bump allocator over pages for elements, lists,
// attributes and texts, and the table of shared names. Nothing in the pages has
// a destructor to run, so releasing the pages releases the tree in O(pages).
// The reader lets the elements it hands over grow in an arena of their own,
// swapped in for the time (see TEKXMLReader).
struct TEKXMLStore
{
    TEKXMLArena Arena;

    // Owns the interned names; nodes of an unordered set keep their address across rehashing, so
    // the pointers held by elements, attributes and NameCache stay valid for the store's life.
    std::unordered_set<std::string, NameHash, NameEqual> Names;
    // Recently used names: a data-set answer repeats a handful of names.
    std::array<const std::string *, 64> NameCache{};

    // The fast path is inlined into every caller, the slow one kept apart
    // (inlined, it made every allocation save and restore registers).
    [[gnu::always_inline]] void *Allocate(std::size_t size, std::size_t align)
    {
        char *next = Arena.Next;
        // Bytes to skip to the next multiple of align: address 0x1013 with align 8 gives (8 - 3) %
        // 8 = 5, and an already aligned address gives 0 rather than 8.
        std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next) % align) % align;
        // A null Next means no page yet; the free room must hold both the padding and the object.
        if (next && static_cast<std::size_t>(Arena.Limit - next) >= size + pad) {
            char *p = next + pad;
            Arena.Next = p + size;
            return p;
        }
        return AllocateSlow(size, align);
    }

    [[gnu::noinline]] void *AllocateSlow(std::size_t size, std::size_t align)
    {
        // Requests above 64 KiB would waste most of a growing page, so they get an exact block of
        // their own.
        constexpr std::size_t kBigBlock = 64 * 1024;
        TEKXMLArena &a = Arena;
        // Adding align covers the largest possible padding, so the object always fits once
        // aligned.
        std::size_t need = size + align;
        if (need > kBigBlock) {
            // A big block gets a page of its own; the current page stays open.
            a.Pages.emplace_back(new char[need]);
            // Held counts such blocks too, which matters to the reader, which compares the held
            // bytes with its hand-over size.
            a.Held += need;
            char *p = a.Pages.back().get();
            p += (align - reinterpret_cast<std::uintptr_t>(p) % align) % align;
            return p;
        }
        // Page sizes grow geometrically, so the number of pages stays small against the bytes
        // held; the while loop matters only when need exceeds the doubled size.
        if (a.PageSize < a.MaxPage)
            a.PageSize *= 2;
        while (a.PageSize < need)
            a.PageSize *= 2;
        a.Pages.emplace_back(new char[a.PageSize]);
        a.Held += a.PageSize;
        a.Next = a.Pages.back().get();
        a.Limit = a.Next + a.PageSize;
        // Retried on the fresh page, which holds at least need bytes, so this call always succeeds
        // on the fast path.
        return Allocate(size, align);
    }

    // Value-initialized in place in the pages; nothing ever runs its destructor.
    template <class T> T *New() { return new (Allocate(sizeof(T), alignof(T))) T(); }

    TEKXMLElement *NewElement(const std::string *name)
    {
        auto *e = new (Allocate(sizeof(TEKXMLElement), alignof(TEKXMLElement))) TEKXMLElement();
        // The name is an interned pointer, shared by every element of that name in this store.
        e->FName = name;
        return e;
    }

    TEKXMLElementCollection *NewList(TEKXMLElement *owner, TEKXML *doc)
    {
        auto *l = New<TEKXMLElementCollection>();
        // Owner and document let a child reach its parent element and, through Document(), the
        // store.
        l->FOwner = owner;
        l->FDocument = doc;
        return l;
    }

    const std::string *Intern(std::string_view name)
    {
        // Empty names never enter the set or the cache.
        if (name.empty())
            return &EmptyName();
        // A cheap slot from length, first and last byte: for "Row" it is (3*31 + 82*7 + 119) % 64
        // = 786 % 64 = 18. Names that land on one slot simply replace each other there.
        std::size_t slot = (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                            static_cast<unsigned char>(name.back())) %
                           NameCache.size();
        const std::string *hit = NameCache[slot];
        // A hit compares the whole string, so a collision costs only the set lookup below.
        if (hit && *hit == name)
            return hit;
        auto it = Names.find(name);
        if (it == Names.end())
            it = Names.emplace(name).first;
        // The slot remembers the last name looked up through it.
        NameCache[slot] = &*it;
        return &*it;
    }

    // A copy of UTF-8 text in the pages.
    const char *CopyText(std::string_view text)
    {
        // Empty text is stored as a null pointer with length 0; stored texts carry no terminator,
        // so every reader must go by the length kept beside them.
        if (text.empty())
            return nullptr;
        // Lengths are kept in 32 bits; a longer text throws length_error, which the reader reports
        // as TooLong.
        if (text.size() > kMaxText)
            throw std::length_error("XML text too long");
        char *p = static_cast<char *>(Allocate(text.size(), 1));
        std::memcpy(p, text.data(), text.size());
        return p;
    }

    // The UTF-8 form of windows-1250 bytes, in the pages.
    const char *DecodeText(std::string_view raw, std::uint32_t &length)
    {
        const char *p = raw.data();
        const char *end = p + raw.size();
        // Pure ASCII is the same in both encodings and is copied as it stands.
        if (!HasHighBytes(p, end)) {
            if (raw.size() > kMaxText)
                throw std::length_error("XML text too long");
            length = static_cast<std::uint32_t>(raw.size());
            return CopyText(raw);
        }
        const auto &table = Utf8Table();
        // The first pass sizes the output exactly and the second writes it, so one allocation
        // suffices; three input bytes of which one maps to two UTF-8 bytes give a size of 4.
        std::size_t size = 0;
        for (const char *q = p; q < end; ++q)
            size += table[static_cast<unsigned char>(*q)].length;
        if (size > kMaxText)
            throw std::length_error("XML text too long");
        char *out = static_cast<char *>(Allocate(size, 1));
        char *w = out;
        for (const char *q = p; q < end; ++q) {
            const Utf8Of &u = table[static_cast<unsigned char>(*q)];
            // Single-byte entries skip memcpy on the common path.
            if (u.length == 1) {
                *w++ = u.bytes[0];
            } else {
                std::memcpy(w, u.bytes, u.length);
                w += u.length;
            }
        }
        length = static_cast<std::uint32_t>(size);
        return out;
    }

    void Append(TEKXMLElementCollection *list, TEKXMLElement *element)
    {
        // Capacity grows 4, 8, 16 and so on; the old array is abandoned in the pages, never freed.
        if (list->FCount == list->FCapacity) {
            std::uint32_t capacity = list->FCapacity < 4 ? 4 : list->FCapacity * 2;
            auto **items = static_cast<TEKXMLElement **>(
                Allocate(sizeof(TEKXMLElement *) * capacity, alignof(TEKXMLElement *)));
            if (list->FCount)
                std::memcpy(items, list->FItems, sizeof(TEKXMLElement *) * list->FCount);
            list->FItems = items;
            list->FCapacity = capacity;
        }
        // The element records its list and its index there, matching the slot it is stored in.
        element->FCollection = list;
        element->FIndex = static_cast<std::int32_t>(list->FCount);
        list->FItems[list->FCount++] = element;
    }
};

// ---------------------------------------------------------------------------
// Lists

const TEKXMLAttribute &TEKXMLAttributeList::Items(int index) const
{
    // Every access is checked; an out-of-range index throws EListError naming that index.
    if (index < 0 || index >= Count())
        throw EListError("XML attribute index out of bounds (" + std::to_string(index) + ")");
    return FItems[index];
}

TEKXMLElement *TEKXMLElementCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("XML element index out of bounds (" + std::to_string(index) + ")");
    return FItems[index];
}

// Linear scan in list order: the first child of that name wins.
TEKXMLElement *TEKXMLElementCollection::FindElement(std::string_view name) const
{
    for (TEKXMLElement *e : *this)
        if (e->Name() == name)
            return e;
    return nullptr;
}

TEKXMLElement *FindElement(const TEKXMLElementCollection *list, std::string_view name)
{
    // A null list, as on an element without children, finds nothing.
    return list ? list->FindElement(name) : nullptr;
}

TEKXMLElement *ElementByOrd(const TEKXMLElementCollection *list, int ord)
{
    // A null list throws like an index out of range, reporting ord - 1 as the index.
    if (!list)
        throw EListError("XML element index out of bounds (" + std::to_string(ord - 1) + ")");
    return list->ElementByOrd(ord);
}

// ---------------------------------------------------------------------------
// Element

TEKXMLElement::TEKXMLElement() : FName(&EmptyName()) {}

// The document is found in one step through the element's list, not by walking up the tree.
TEKXML *TEKXMLElement::Document() const
{
    if (FCollection)
        return FCollection->FDocument;
    // Only the document itself is held by no list.
    return static_cast<TEKXML *>(const_cast<TEKXMLElement *>(this));
}

void TEKXMLElement::SetName(std::string_view name)
{
    // Names go through the document's table, so renaming stores nothing in the element but a
    // pointer.
    FName = Document()->FStore->Intern(name);
}

void TEKXMLElement::AddAttribute(std::string_view name, std::string_view value)
{
    TEKXMLStore &store = *Document()->FStore;
    // The attribute list itself is made on first use.
    if (!FAttributes)
        FAttributes = store.New<TEKXMLAttributeList>();
    TEKXMLAttributeList &list = *FAttributes;
    // Capacity grows 1, 2, 4, 8; the attributes are copied into the new array and the old one is
    // left in the pages.
    if (list.FCount == list.FCapacity) {
        std::uint32_t capacity = list.FCapacity ? list.FCapacity * 2 : 1;
        auto *items = static_cast<TEKXMLAttribute *>(
            store.Allocate(sizeof(TEKXMLAttribute) * capacity, alignof(TEKXMLAttribute)));
        std::uninitialized_copy_n(list.FItems, list.FCount, items);
        list.FItems = items;
        list.FCapacity = capacity;
    }
    if (value.size() > kMaxText)
        throw std::length_error("XML attribute value too long");
    // Constructed in the free slot past FCount; the count rises only after name and value are
    // stored, so a throw from them leaves the count as it was.
    TEKXMLAttribute &a = *new (&list.FItems[list.FCount]) TEKXMLAttribute();
    a.FName = store.Intern(name);
    // The value is copied as given, without decoding; an empty value is stored as null with length
    // 0.
    a.FValue = store.CopyText(value);
    a.FValueLength = static_cast<std::uint32_t>(value.size());
    ++list.FCount;
}

// The first attribute of that name wins; duplicates are kept in order of addition.
const TEKXMLAttribute *TEKXMLElement::FindAttribute(std::string_view name) const
{
    if (!FAttributes)
        return nullptr;
    for (const TEKXMLAttribute &a : *FAttributes)
        if (a.Name() == name)
            return &a;
    return nullptr;
}

std::string TEKXMLElement::GetAttribute(std::string_view name) const
{
    const TEKXMLAttribute *a = FindAttribute(name);
    // A missing attribute and an empty one both give an empty string.
    return a ? std::string(a->Value()) : std::string();
}

std::string TEKXMLElement::GetText() const
{
    return std::string(Text());
}

void TEKXMLElement::SetText(std::string_view text)
{
    if (text.size() > kMaxText)
        throw std::length_error("XML text too long");
    // A text that fits in the old length overwrites it in place; memmove allows text that points
    // into those very bytes. A shorter text leaves the old tail unused.
    if (text.size() <= FTextLength) {
        // The old bytes belong to this element alone: reuse them.
        if (!text.empty())
            std::memmove(const_cast<char *>(FText), text.data(), text.size());
        FTextLength = static_cast<std::uint32_t>(text.size());
        return;
    }
    // A longer text takes fresh bytes; the old ones stay in the pages until the store goes.
    FText = Document()->FStore->CopyText(text);
    FTextLength = static_cast<std::uint32_t>(text.size());
}

TEKXMLElement *TEKXMLElement::FindElement(std::string_view name) const
{
    return ::FindElement(FElements, name);
}

TEKXMLElement *TEKXMLElement::ElementByOrd(int ord) const
{
    return ::ElementByOrd(FElements, ord);
}

int TEKXMLElement::ElementCount() const
{
    // An element without a child list counts 0 children.
    return FElements ? FElements->Count() : 0;
}

namespace {

// Writes "<name" and each attribute as name="value", byte for byte as stored; the caller closes
// the tag.
void AppendStartTag(std::string &out, const TEKXMLElement &e)
{
    out += '<';
    out += e.Name();
    if (const TEKXMLAttributeList *attrs = e.Attributes()) {
        for (const TEKXMLAttribute &a : *attrs) {
            out += ' ';
            out += a.Name();
            out += "=\"";
            out += a.Value();
            out += '"';
        }
    }
}

void AppendEndTag(std::string &out, const TEKXMLElement &e)
{
    out += "</";
    out += e.Name();
    out += '>';
}

// Writes the element without recursion: trees of any depth are written with a
// stack on the heap.
void AppendXML(std::string &out, const TEKXMLElement &root)
{
    // An element whose start tag is written, and the index of its next child to write.
    struct Frame
    {
        const TEKXMLElement *Element;
        int Next;
    };
    std::vector<Frame> stack;
    auto start = [&](const TEKXMLElement &e) {
        AppendStartTag(out, e);
        // The loop below dereferences the child list of every element pushed here, so a non-leaf
        // must have one; only a leaf's text is written.
        if (!e.IsLeaf()) {
            out += '>';
            stack.push_back({&e, 0});
        } else if (e.Text().empty()) {
            out += "/>";
        } else {
            out += '>';
            out += e.Text();
            AppendEndTag(out, e);
        }
    };
    // Trace: root a with leaf children b, without text, and c, with text 1, gives <a>, then <b/>,
    // then <c>1</c>, then </a> once Next reaches Count().
    start(root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        const TEKXMLElementCollection &list = *top.Element->Elements();
        if (top.Next < list.Count()) {
            const TEKXMLElement &child = *list.begin()[top.Next++];
            start(child); // may reallocate the stack: top is not used after this
        } else {
            AppendEndTag(out, *top.Element);
            stack.pop_back();
        }
    }
}

} // namespace

std::string TEKXMLElement::GetXMLText() const
{
    std::string out;
    AppendXML(out, *this);
    return out;
}

// The children one after another, without the element's own tags; an element without children
// gives an empty string.
std::string TEKXMLElement::GetElementsXMLText() const
{
    std::string out;
    if (FElements)
        for (const TEKXMLElement *child : *FElements)
            AppendXML(out, *child);
    return out;
}

// ---------------------------------------------------------------------------
// Document

TEKXML::TEKXML() : FStore(std::make_unique<TEKXMLStore>()), FCurrentElement(this) {}

// Destroying the store frees all pages and names at once, and every element of the tree with them.
TEKXML::~TEKXML() = default;

// Starts the children of the current element: a fresh empty list becomes its child list and the
// current list, which AddElement then fills. No element is current afterwards, so a second
// OpenLevel without an AddElement returns null.
TEKXMLElementCollection *TEKXML::OpenLevel()
{
    if (!FCurrentElement)
        return nullptr;
    TEKXMLElementCollection *list = FStore->NewList(FCurrentElement, this);
    FCurrentElement->FElements = list;
    FCurrentList = list;
    FCurrentElement = nullptr;
    return list;
}

// Returns to the owner of the current list, which becomes the current element, and to the list
// holding that owner. Closing the root's level leaves no current list, since the document is in
// none, so AddElement returns null until OpenLevel.
TEKXMLElementCollection *TEKXML::CloseLevel()
{
    if (!FCurrentList)
        return nullptr;
    FCurrentElement = FCurrentList->FOwner;
    FCurrentList = FCurrentElement->FCollection;
    return FCurrentList;
}

// Appends to the current list and makes the new element current, so OpenLevel can give it
// children; with no open list nothing is made.
TEKXMLElement *TEKXML::AddElement(std::string_view name)
{
    if (!FCurrentList)
        return nullptr;
    TEKXMLElement *e = FStore->NewElement(FStore->Intern(name));
    FStore->Append(FCurrentList, e);
    FCurrentElement = e;
    return e;
}

TEKXMLElement *TEKXML::AddTextElement(std::string_view name, std::string_view text)
{
    TEKXMLElement *e = AddElement(name);
    if (e)
        e->SetText(text);
    return e;
}

std::string TEKXML::GetDocumentText() const
{
    // The declaration names windows-1250, the encoding GetDocumentBytes produces; this string
    // itself is UTF-8.
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n";
    AppendXML(out, *this);
    return out;
}

std::string TEKXML::GetDocumentBytes() const
{
    return Utf8ToWin1250(GetDocumentText());
}

int TEKXML::LoadFromStream(std::istream &stream)
{
    try {
        // Flags are cleared before seeking, since a stream in fail state ignores seekg, and again
        // after it, so a stream that cannot seek is still read from where it stands.
        stream.clear();
        stream.seekg(0, std::ios::beg);
        stream.clear();
        std::string bytes((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
        return LoadFromStream(std::string_view(bytes));
    } catch (...) {
        // Any exception from reading or loading lands here and is reported as out of memory at
        // offset 0.
        Failed(0, "out of memory");
        return -1;
    }
}

void TEKXML::Failed(std::size_t offset, std::string_view reason) noexcept
{
    // Setting the offset cannot throw; if copying the reason fails, an empty reason remains, which
    // ErrorText shows as not well-formed.
    FErrorOffset = offset;
    try {
        FErrorReason = reason;
    } catch (...) {
        FErrorReason.clear();
    }
}

std::string TEKXML::ErrorText() const
{
    // No error is recorded until Failed runs; an offset of 0 still counts as an error.
    if (!FErrorOffset)
        return {};
    // For example Failed(12, {}) gives "not well-formed at byte 12".
    return (FErrorReason.empty() ? std::string("not well-formed") : FErrorReason) + " at byte " +
           std::to_string(*FErrorOffset);
}

// ---------------------------------------------------------------------------
// Reader

TEKXMLPages::TEKXMLPages() = default;
TEKXMLPages::TEKXMLPages(TEKXMLPages &&) noexcept = default;
TEKXMLPages &TEKXMLPages::operator=(TEKXMLPages &&) noexcept = default;
TEKXMLPages::~TEKXMLPages() = default;

// By default no element's children are taken.
bool IEKXMLReadObserver::TakeChildren(const TEKXMLElement &, int)
{
    return false;
}

// Ignoring the pages means HandOver's local TEKXMLPages frees them on return, together with the
// elements they hold; an observer that keeps the children must move the pages out.
void IEKXMLReadObserver::ChildrenTaken(std::vector<const TEKXMLElement *> &&, TEKXMLPages &&) {}

// The reader's character state machine. States consume runs of characters at
// once (memchr over content and values) but take exactly the transitions of
// the per-character machine: every character class it tests is ASCII, so the
// windows-1250 bytes are scanned directly and only names, values and texts are
// decoded, once, into the document's pages.
class TEKXMLReader
{
public:
    // XMLNodeBudget derives the node budget from the input size; reading starts with the document
    // as the current element.
    TEKXMLReader(TEKXML &doc, std::string_view input, IEKXMLReadObserver *observer)
        : FDoc(doc), FStore(*doc.FStore), FBegin(input.data()), FEnd(input.data() + input.size()),
          FCurrent(&doc), FObserver(observer), FNodeBudget(XMLNodeBudget(input.size()))
    {
    }

    // Runs the parse, then FinishTaking and Finish, each guarded on its own so a failure in one
    // still lets the next restore the tree. Exceptions become reasons, any failure records its
    // byte offset on the document, and the result is 0 or -1.
    int Run()
    {
        int result = -1;
        try {
            result = Parse() ? 0 : -1;
        } catch (const std::length_error &) {
            FStopReason = TooLong;
        } catch (...) {
            FStopReason = NoMemory;
        }
        try {
            FinishTaking();
        } catch (...) {
            result = -1;
            // A reason set by a limit or by the parse's exception is kept; only a plain malformed
            // stop is relabelled.
            if (FStopReason == Malformed)
                FStopReason = NoMemory;
        }
        try {
            Finish();
        } catch (...) {
            result = -1;
            if (FStopReason == Malformed)
                FStopReason = NoMemory;
        }
        if (result != 0) {
            // The end of the input stands in when nothing recorded a stop, as when only the
            // finishing steps failed.
            const auto offset = static_cast<std::size_t>((FStop ? FStop : FEnd) - FBegin);
            try {
                FDoc.Failed(offset, ReasonText());
            } catch (...) {
                FDoc.Failed(offset, {});
            }
        }
        return result;
    }

private:
    // Where the scanner stands: each state consumes a run of input and picks the next; Comment
    // goes back to returnState.
    enum State
    {
        Prolog,
        Declaration,
        TagName,
        InTag,
        AttrName,
        AttrValue,
        Content,
        AfterElement,
        EndTagName,
        Epilog,
        Comment
    };

    // An open list of children and the index in FPending where its children begin.
    struct Level
    {
        TEKXMLElementCollection *List;
        std::size_t Start;
    };

    // Why a read stopped; Malformed, the default, has no text of its own, so ErrorText falls back
    // to not well-formed.
    enum Reason
    {
        Malformed,
        TooDeep,
        TooManyNodes,
        TooLong,
        NoMemory
    };

    std::string ReasonText() const
    {
        switch (FStopReason) {
        case TooDeep:
            return "nesting deeper than " + std::to_string(kXMLMaxDepth) + " levels";
        case TooManyNodes:
            return "more than " + std::to_string(FNodeBudget) + " elements and attributes";
        case TooLong:
            return "a text of 4 GiB or more";
        case NoMemory:
            return "out of memory";
        case Malformed:
            break;
        }
        return {};
    }

    // Only these four count as space in tags, between elements and after the root.
    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // An attribute name must start with an ASCII letter; any other byte there stops the read.
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    // Ends a tag name: "/", ">" or whitespace.
    static bool EndsTagName(char c) { return c == '/' || c == '>' || IsSpace(c); }

    // Records where reading stopped; always false.
    bool StopAt(const char *at)
    {
        FStop = at;
        return false;
    }

    bool StopAtLimit(const char *at, Reason reason)
    {
        FStopReason = reason;
        return StopAt(at);
    }

    // Null when the input at at (not beyond its end) holds exactly want;
    // otherwise the first byte that differs, or the end of the input when it
    // ends first.
    const char *Mismatch(const char *at, std::string_view want) const
    {
        // Each byte of want is checked in order; for want ">" at q + 1 it returns q + 1 when that
        // byte is missing or differs.
        for (char c : want) {
            if (at == FEnd || *at != c)
                return at;
            ++at;
        }
        return nullptr;
    }

    const char *SkipSpace(const char *p) const
    {
        while (p < FEnd && IsSpace(*p))
            ++p;
        return p;
    }

    // The name in UTF-8, shared within the document.
    const std::string *InternRaw(const char *b, const char *e)
    {
        // ASCII names are interned straight from the input; others are first decoded into a reused
        // scratch string.
        if (!HasHighBytes(b, e))
            return FStore.Intern(std::string_view(b, e - b));
        FScratchName.clear();
        AppendWin1250AsUtf8(FScratchName, std::string_view(b, e - b));
        return FStore.Intern(FScratchName);
    }

    // Compares the stored UTF-8 name with raw bytes decoded the same way InternRaw decodes them.
    bool NameEquals(const std::string &name, const char *b, const char *e)
    {
        if (!HasHighBytes(b, e))
            return name == std::string_view(b, e - b);
        FScratchName.clear();
        AppendWin1250AsUtf8(FScratchName, std::string_view(b, e - b));
        return name == FScratchName;
    }

    // The element whose name runs from b to e (after its "<"); false when
    // the node budget is spent.
    bool OpenElement(const char *b, const char *e)
    {
        // Elements and attributes share one budget; the counter rises before the check, so with a
        // budget of 2 the third node stops the read at its "<".
        if (++FNodes > FNodeBudget)
            return StopAtLimit(b - 1, TooManyNodes);
        if (FLevels.empty()) {
            // The root element is the document itself.
            FDoc.FName = InternRaw(b, e);
            return true;
        }
        // Only the direct children of the taken level switch arenas; their descendants are
        // allocated while the switch is in effect.
        if (FLevels.size() == FTakeLevels) {
            // A child to be taken grows in pages of its own.
            std::swap(FStore.Arena, FTakenArena);
            FInTaken = true;
        }
        TEKXMLElement *element = FStore.NewElement(InternRaw(b, e));
        Level &level = FLevels.back();
        // The list's items array is filled only when its level closes, so until then the element
        // knows its list and index while the list counts none of them.
        element->FCollection = level.List;
        // The index within its level: Start 5 and an FPending size of 7 give index 2.
        element->FIndex = static_cast<std::int32_t>(FPending.size() - level.Start);
        FPending.push_back(element);
        FCurrent = element;
        return true;
    }

    // Opens the child level of the current element, whose first child's
    // start tag begins at tag; false when that child would be too deep.
    bool Descend(const char *tag)
    {
        // The root is at level 1, its children at level 2.
        if (FLevels.size() + 2 > static_cast<std::size_t>(kXMLMaxDepth))
            return StopAtLimit(tag, TooDeep);
        // With three lists open the new child would sit at level 5 and is refused whenever
        // kXMLMaxDepth is below 5.
        TEKXMLElementCollection *list = FStore.NewList(FCurrent, &FDoc);
        FCurrent->FElements = list;
        // Start marks where this level's children begin on the shared FPending stack.
        FLevels.push_back({list, FPending.size()});
        // The observer is asked once for each element that gets children, never for the root and
        // not while a taking is active; depth 0 means a child of the root. Taking begins at this
        // level.
        if (FObserver && !FTakeLevels && FCurrent != &FDoc &&
            FObserver->TakeChildren(*FCurrent, static_cast<int>(FLevels.size()) - 2))
            FTakeLevels = FLevels.size();
        // No element is current until the child's start tag is read.
        FCurrent = nullptr;
        return true;
    }

    // Children are gathered on one stack while their level is open and moved
    // into an array of the exact size when it closes.
    void CloseTopLevel()
    {
        Level level = FLevels.back();
        FLevels.pop_back();
        std::size_t count = FPending.size() - level.Start;
        // A level without children keeps its list empty.
        if (count) {
            auto **items = static_cast<TEKXMLElement **>(
                FStore.Allocate(sizeof(TEKXMLElement *) * count, alignof(TEKXMLElement *)));
            std::memcpy(items, FPending.data() + level.Start, sizeof(TEKXMLElement *) * count);
            level.List->FItems = items;
            level.List->FCount = static_cast<std::uint32_t>(count);
            level.List->FCapacity = static_cast<std::uint32_t>(count);
        }
        // Drops this level's entries, leaving the stack as the parent level had it.
        FPending.resize(level.Start);
    }

    void Ascend()
    {
        // Closing the taken level hands over the children not yet handed, even below the batch
        // size, and ends taking.
        if (FLevels.size() == FTakeLevels) {
            // Its last child is read: the rest goes before the element itself.
            if (!FTaken.empty())
                HandOver();
            FTakeLevels = 0;
        }
        TEKXMLElementCollection *list = FLevels.back().List;
        CloseTopLevel();
        // The owner of the closed list is current again, ready for its end tag.
        FCurrent = list->FOwner;
    }

    // False when the node budget is spent.
    bool AddAttribute(const char *valueBegin, const char *valueEnd)
    {
        // Stops at the attribute's name when the budget is spent.
        if (++FNodes > FNodeBudget)
            return StopAtLimit(FAttrNameBegin, TooManyNodes);
        TEKXMLAttributeList *&attrs = FCurrent->FAttributes;
        if (!attrs)
            attrs = FStore.New<TEKXMLAttributeList>();
        // Same growth as TEKXMLElement::AddAttribute: 1, 2, 4, 8, with old arrays left in the
        // pages.
        if (attrs->FCount == attrs->FCapacity) {
            std::uint32_t capacity = attrs->FCapacity ? attrs->FCapacity * 2 : 1;
            auto *items = static_cast<TEKXMLAttribute *>(
                FStore.Allocate(sizeof(TEKXMLAttribute) * capacity, alignof(TEKXMLAttribute)));
            std::uninitialized_copy_n(attrs->FItems, attrs->FCount, items);
            attrs->FItems = items;
            attrs->FCapacity = capacity;
        }
        TEKXMLAttribute &a = *new (&attrs->FItems[attrs->FCount]) TEKXMLAttribute();
        a.FName = InternRaw(FAttrNameBegin, FAttrNameEnd);
        a.FValue =
            FStore.DecodeText(std::string_view(valueBegin, valueEnd - valueBegin), a.FValueLength);
        ++attrs->FCount;
        return true;
    }

    void ResetContent(const char *p)
    {
        // The element's content starts fresh at p: no text, no comment pieces, no CDATA.
        FContentBegin = p;
        FContentSplit = false;
        FContentScratch.clear();
        FNonBlank = false;
        FInCDATA = false;
    }

    // Sets FNonBlank once any byte above space is seen; bytes of 0x80 and above count as text.
    // Content that is only whitespace is never stored.
    void NoteContent(const char *b, const char *e)
    {
        if (FNonBlank)
            return;
        for (; b < e; ++b)
            if (static_cast<unsigned char>(*b) > ' ') {
                FNonBlank = true;
                return;
            }
    }

    // The content text runs from FContentBegin to end, without the comments
    // met on the way (those pieces were moved into the scratch buffer).
    void SetText(const char *end)
    {
        std::string_view raw(FContentBegin, end - FContentBegin);
        // For "ab<!--x-->cd" the scratch holds "ab" and FContentBegin points after the comment, so
        // the stored text is "abcd".
        if (FContentSplit) {
            FContentScratch.append(raw);
            raw = FContentScratch;
        }
        FCurrent->FText = FStore.DecodeText(raw, FCurrent->FTextLength);
    }

    // The current element has been read to its end.
    void Closed()
    {
        // Nothing is reported without an observer or for the root itself.
        if (!FObserver || FCurrent == &FDoc)
            return;
        const std::size_t levels = FLevels.size();
        // Inside a taken level only its direct children act, by leaving the tree; their
        // descendants are not reported.
        if (FTakeLevels && levels >= FTakeLevels) {
            if (levels == FTakeLevels)
                Take();
            return;
        }
        // Depth counts from 0 for a child of the root, as in TakeChildren.
        FObserver->ElementRead(*FCurrent, static_cast<int>(levels) - 1);
    }

    // The current element, a child being taken, has been read whole: it
    // leaves the tree, and the children gathered so far are handed over
    // once their pages are worth it.
    void Take()
    {
        // Switching back first makes what follows allocate in the store, not in the taken pages.
        std::swap(FStore.Arena, FTakenArena);
        FInTaken = false;
        // The child is last on FPending, so popping removes it from its level; its FCollection
        // still names that list.
        FPending.pop_back();
        FTaken.push_back(FCurrent);
        // Children go to the observer in batches of about 256 KiB of pages.
        if (FTakenArena.Held >= kHandOverBytes)
            HandOver();
    }

    void HandOver()
    {
        TEKXMLPages pages;
        // The pages travel with the children that live in them, so those stay valid while the
        // observer keeps the pages.
        pages.FPages = std::move(FTakenArena.Pages);
        pages.FBytes = FTakenArena.Held;
        ResetTakenArena();
        std::vector<const TEKXMLElement *> children;
        children.swap(FTaken);
        // FTaken keeps room for a batch like the one just handed over.
        FTaken.reserve(children.size());
        FObserver->ChildrenTaken(std::move(children), std::move(pages));
    }

    void ResetTakenArena()
    {
        FTakenArena.Pages.clear();
        FTakenArena.Next = nullptr;
        FTakenArena.Limit = nullptr;
        FTakenArena.Held = 0;
        // Half the page size, since the arena doubles before its first page, which is thus 64 KiB;
        // later pages stay at 64 KiB.
        FTakenArena.PageSize = kTakenPage / 2;
        FTakenArena.MaxPage = kTakenPage;
    }

    // The end of a read while children were being taken: those read whole
    // are handed over; a child cut short stays in the tree, and so do the
    // pages it shares with those before it.
    void FinishTaking()
    {
        // Only a read that stopped inside a taken level has anything to do here; a complete read
        // ended taking in Ascend.
        if (!FTakeLevels)
            return;
        FTakeLevels = 0;
        if (!FInTaken) {
            // The last building step's element has left the tree.
            if (FCurrent && FCurrent->FCollection == FLevels.back().List)
                FCurrent = nullptr;
            if (!FTaken.empty())
                HandOver();
            return;
        }
        // A child cut short is still on FPending and in the tree, so all taken pages, shared with
        // earlier children, join the store.
        std::swap(FStore.Arena, FTakenArena);
        FInTaken = false;
        std::vector<std::unique_ptr<char[]>> &pages = FStore.Arena.Pages;
        try {
            // Reserving first makes the moves below unable to throw, so no page is left half
            // moved.
            pages.reserve(pages.size() + FTakenArena.Pages.size());
        } catch (...) {
            // Leaked rather than freed under the tree that uses them.
            for (auto &page : FTakenArena.Pages)
                page.release();
            throw;
        }
        for (auto &page : FTakenArena.Pages)
            pages.push_back(std::move(page));
        FStore.Arena.Held += FTakenArena.Held;
        ResetTakenArena();
        if (!FTaken.empty()) {
            std::vector<const TEKXMLElement *> children;
            children.swap(FTaken);
            // These children are handed over without pages: the store owns their memory now.
            FObserver->ChildrenTaken(std::move(children), TEKXMLPages());
        }
    }

    void Finish()
    {
        // The builder cursor resumes where reading stopped; after a full read the document is
        // current and no list is open.
        FDoc.FCurrentElement = FCurrent;
        FDoc.FCurrentList = FLevels.empty() ? nullptr : FLevels.back().List;
        // A failed read leaves a consistent partial tree.
        while (!FLevels.empty())
            CloseTopLevel();
    }

    bool Parse();

    TEKXML &FDoc;
    TEKXMLStore &FStore;
    const char *FBegin;
    const char *FEnd;
    const char *FStop = nullptr; // where a failed read stopped

    TEKXMLElement *FCurrent;
    IEKXMLReadObserver *FObserver;
    // Children being taken: pages of 64 KiB, handed over by 256 KiB.
    static constexpr std::size_t kTakenPage = 64 * 1024;
    static constexpr std::size_t kHandOverBytes = 256 * 1024;
    std::size_t FTakeLevels = 0; // FLevels.size() of the level taken, 0 for none
    bool FInTaken = false;       // FTakenArena is swapped into the store
    TEKXMLArena FTakenArena{{}, nullptr, nullptr, kTakenPage / 2, kTakenPage, 0};
    std::vector<const TEKXMLElement *> FTaken;
    const std::size_t FNodeBudget;
    std::size_t FNodes = 0; // elements and attributes read
    Reason FStopReason = Malformed;
    // Open child lists, innermost last; empty while the root's own tag and text are read.
    std::vector<Level> FLevels;
    // Children of every open level, stacked; each level's run begins at its Start.
    std::vector<TEKXMLElement *> FPending;

    const char *FAttrNameBegin = nullptr;
    const char *FAttrNameEnd = nullptr;
    const char *FContentBegin = nullptr;
    // Set once a comment split the content; the pieces then build up in FContentScratch.
    bool FContentSplit = false;
    bool FNonBlank = false;
    bool FInCDATA = false;
    std::string FContentScratch;
    std::string FScratchName;
};

// Returns true only when the input ends with no level open; every false comes after a stop is
// recorded.
bool TEKXMLReader::Parse()
{
    const char *p = FBegin;
    const char *const end = FEnd;
    // Empty input is an error at offset 0.
    if (p == end)
        return StopAt(p);

    State state = Prolog;
    // Where a comment returns: Content or AfterElement.
    State returnState = Content;
    // Only the first byte of the input gets the mark and declaration checks.
    bool first = true;
    const char *nameBegin = nullptr;

    // A failure to allocate (or a text too long for the tree) stops the read
    // where the state that needed it began.
    try {
        while (p < end) {
            switch (state) {
            case Prolog: {
                if (first) {
                    first = false;
                    // A leading 0xEF must begin the three-byte mark; otherwise the read stops at
                    // the first byte that differs.
                    if (static_cast<unsigned char>(*p) == 0xEF) {
                        if (const char *bad = Mismatch(p + 1, "\xBB\xBF"))
                            return StopAt(bad);
                        p += 3;
                        // The mark alone is no document.
                        if (p == end)
                            return StopAt(p);
                    }
                    if (*p == '<') {
                        if (p + 1 >= end)
                            return StopAt(end);
                        if (p[1] == '?') {
                            p += 2;
                            state = Declaration;
                        } else {
                            // The next character is handled in TagName.
                            ++p;
                            nameBegin = p;
                            state = TagName;
                        }
                    } else {
                        // Bytes before the first "<" are skipped, this one here and the rest by
                        // the memchr below.
                        ++p;
                    }
                    break;
                }
                // Everything up to the next "<" is skipped; that "<" starts a tag name.
                const char *lt = static_cast<const char *>(std::memchr(p, '<', end - p));
                if (!lt) {
                    p = end;
                    break;
                }
                p = lt + 1;
                nameBegin = p;
                state = TagName;
                break;
            }
            case Declaration: {
                // The declaration's contents are not checked; it ends at the first "?", which must
                // be followed by ">".
                const char *q = static_cast<const char *>(std::memchr(p, '?', end - p));
                if (!q) {
                    p = end;
                    break;
                }
                if (const char *bad = Mismatch(q + 1, ">"))
                    return StopAt(bad);
                p = q + 2;
                state = Prolog;
                break;
            }
            case TagName: {
                const char *q = p;
                // The name runs to the first "/", ">" or space.
                while (q < end && !EndsTagName(*q))
                    ++q;
                if (q == end) {
                    p = end;
                    break;
                }
                // Self-closing: "/>" is required, and the element is complete at once.
                if (*q == '/') {
                    if (const char *bad = Mismatch(q + 1, ">"))
                        return StopAt(bad);
                    if (!OpenElement(nameBegin, q))
                        return false;
                    Closed();
                    p = q + 2;
                    state = AfterElement;
                } else if (*q == '>') {
                    if (!OpenElement(nameBegin, q))
                        return false;
                    p = q + 1;
                    ResetContent(p);
                    state = Content;
                } else {
                    if (!OpenElement(nameBegin, q))
                        return false;
                    // Whitespace after the name leads to attributes.
                    p = q + 1;
                    state = InTag;
                }
                break;
            }
            case InTag: {
                p = SkipSpace(p);
                if (p == end)
                    break;
                char c = *p;
                // Between attributes, "/>" ends the element, ">" starts content and a letter
                // starts another attribute name.
                if (c == '/') {
                    if (const char *bad = Mismatch(p + 1, ">"))
                        return StopAt(bad);
                    Closed();
                    p += 2;
                    state = AfterElement;
                } else if (c == '>') {
                    ++p;
                    ResetContent(p);
                    state = Content;
                } else if (IsLetter(c)) {
                    FAttrNameBegin = p;
                    ++p;
                    state = AttrName;
                } else {
                    return StopAt(p);
                }
                break;
            }
            case AttrName: {
                const char *q = p;
                // The name ends at "=" or space; spaces may surround "=", but the value must be in
                // double quotes.
                while (q < end && *q != '=' && !IsSpace(*q))
                    ++q;
                if (q == end) {
                    p = end;
                    break;
                }
                FAttrNameEnd = q;
                if (*q != '=') {
                    q = SkipSpace(q);
                    if (q == end || *q != '=')
                        return StopAt(q);
                }
                q = SkipSpace(q + 1);
                if (q == end || *q != '"')
                    return StopAt(q);
                p = q + 1;
                state = AttrValue;
                break;
            }
            case AttrValue: {
                // The value ends at the next double quote and at nothing else.
                const char *q = static_cast<const char *>(std::memchr(p, '"', end - p));
                if (!q) {
                    p = end;
                    break;
                }
                if (!AddAttribute(p, q))
                    return false;
                p = q + 1;
                state = InTag;
                break;
            }
            case Content: {
                if (FInCDATA) {
                    // Everything up to the first "]]>" of the section is text.
                    std::string_view rest(p, end - p);
                    // The whole CDATA section is skipped as one run, "]]>" included; its bytes
                    // stay inside the span that starts at FContentBegin.
                    std::size_t close = rest.find("]]>");
                    if (close == std::string_view::npos) {
                        p = end;
                        break;
                    }
                    p += close + 3;
                    FInCDATA = false;
                    break;
                }
                const char *lt = static_cast<const char *>(std::memchr(p, '<', end - p));
                if (!lt) {
                    p = end;
                    break;
                }
                // Text up to this "<" may make the content non-blank.
                NoteContent(p, lt);
                if (lt + 1 >= end)
                    return StopAt(end);
                char d = lt[1];
                if (d == '!') {
                    if (lt + 2 >= end)
                        return StopAt(end);
                    if (lt[2] == '-') {
                        // Only "<!--" opens a comment here; "<!-x" stops at the x.
                        if (const char *bad = Mismatch(lt + 3, "-"))
                            return StopAt(bad);
                        // The comment is not part of the text.
                        FContentScratch.append(FContentBegin, lt);
                        FContentSplit = true;
                        returnState = Content;
                        p = lt + 4;
                        state = Comment;
                    } else if (lt[2] == '[') {
                        static constexpr std::string_view marker = "CDATA[";
                        if (const char *bad = Mismatch(lt + 3, marker))
                            return StopAt(bad);
                        // The markers stay in the text.
                        FNonBlank = true;
                        FInCDATA = true;
                        p = lt + 3 + marker.size();
                    } else {
                        return StopAt(lt + 2);
                    }
                } else if (d == '/') {
                    // Blank content stores no text, leaving the element's text null.
                    if (FNonBlank)
                        SetText(lt);
                    p = lt + 2;
                    nameBegin = p;
                    state = EndTagName;
                } else {
                    // Text and children do not mix: the child's tag is refused.
                    if (FNonBlank)
                        return StopAt(lt);
                    // Whitespace before the first child is dropped; the child level opens before
                    // the child's tag is read.
                    if (!Descend(lt))
                        return false;
                    // As in AfterElement, the first byte after "<" is taken as part of the name.
                    nameBegin = lt + 1;
                    p = lt + 2;
                    state = TagName;
                }
                break;
            }
            case AfterElement: {
                p = SkipSpace(p);
                if (p == end)
                    break;
                // Only whitespace, comments and tags may follow an element.
                if (*p != '<')
                    return StopAt(p);
                if (p + 1 >= end)
                    return StopAt(end);
                char d = p[1];
                if (d == '/') {
                    // An end tag with no level open has nothing to close.
                    if (FLevels.empty())
                        return StopAt(p);
                    // An end tag after a child closes the children's level first; EndTagName then
                    // checks the owner's name.
                    Ascend();
                    p += 2;
                    nameBegin = p;
                    state = EndTagName;
                } else if (d == '!') {
                    if (const char *bad = Mismatch(p + 2, "--"))
                        return StopAt(bad);
                    returnState = AfterElement;
                    p += 4;
                    state = Comment;
                } else {
                    // A sibling: its first character is taken as part of the name.
                    nameBegin = p + 1;
                    p += 2;
                    state = TagName;
                }
                break;
            }
            case EndTagName: {
                // The end tag's name is every byte up to ">", so "</a >" does not match a.
                const char *gt = static_cast<const char *>(std::memchr(p, '>', end - p));
                if (!gt) {
                    p = end;
                    break;
                }
                if (!FCurrent || !NameEquals(FCurrent->Name(), nameBegin, gt))
                    return StopAt(nameBegin);
                Closed();
                p = gt + 1;
                // Closing the root, with no level left open, moves to Epilog.
                state = FLevels.empty() ? Epilog : AfterElement;
                break;
            }
            case Epilog:
                // After the root only whitespace may follow; a comment there stops the read.
                p = SkipSpace(p);
                if (p != end)
                    return StopAt(p);
                break;
            case Comment: {
                // Scans from dash to dash: a dash not followed by another is skipped with the byte
                // after it, and "--" ends the comment only when ">" follows, otherwise scanning
                // goes on after it.
                const char *dash = static_cast<const char *>(std::memchr(p, '-', end - p));
                if (!dash) {
                    p = end;
                    break;
                }
                if (dash + 1 >= end)
                    return StopAt(end);
                if (dash[1] != '-') {
                    p = dash + 2;
                    break;
                }
                if (dash + 2 >= end)
                    return StopAt(end);
                p = dash + 3;
                if (dash[2] == '>') {
                    state = returnState;
                    // Text after a comment starts a new piece right after "-->".
                    if (state == Content)
                        FContentBegin = p;
                }
                break;
            }
            }
        }
    } catch (...) {
        // Run maps the exception to TooLong or NoMemory.
        FStop = p;
        throw;
    }
    // The end of the input between characters: only open levels count.
    return FLevels.empty() || StopAt(end);
}

int TEKXML::LoadFromStream(std::string_view bytes)
{
    // Reading without an observer keeps every element in the tree.
    return LoadFromStream(bytes, nullptr);
}

int TEKXML::LoadFromStream(std::string_view bytes, IEKXMLReadObserver *observer)
{
    // A fresh document for every read.
    try {
        // The new store replaces the old one only once made, so a failure here leaves the previous
        // tree intact; after it, every pointer into the old tree is invalid.
        FStore = std::make_unique<TEKXMLStore>();
    } catch (...) {
        Failed(0, "out of memory");
        return -1;
    }
    // The document, as root element, becomes an empty, unnamed element with no builder list.
    FName = &EmptyName();
    FText = nullptr;
    FTextLength = 0;
    FAttributes = nullptr;
    FElements = nullptr;
    FCurrentElement = this;
    FCurrentList = nullptr;
    FErrorOffset.reset();
    FErrorReason.clear();
    // Lengths in the tree are 32-bit, so a larger input is refused before reading.
    if (bytes.size() > kMaxText) {
        Failed(0, "input of 4 GiB or more");
        return -1;
    }
    TEKXMLReader reader(*this, bytes, observer);
    return reader.Run();
}
