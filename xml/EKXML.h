#pragma once

#include "EKList.h"
#include "EKRoot.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The element tree through which every request and response passes, with its
// writer (one line after the declaration, nothing escaped) and its reader (a
// character state machine that keeps texts verbatim, CDATA markers and entity
// references included).
//
// All text in the tree is UTF-8. windows-1250 appears only at the edges:
// LoadFromStream takes the bytes of an answer, GetDocumentBytes gives the bytes
// of a request.
//
// Memory: every element, attribute, child list and text of a document lives in
// storage owned by the document (pages, not one allocation per node); names are
// shared within the document. Elements are created only by their document
// (AddElement, LoadFromStream) and live exactly as long as it (those that a
// read's observer takes out live as long as their TEKXMLPages). Nothing walks the
// tree recursively, so trees of any depth can be built, written and destroyed
// (a read stops at kXMLMaxDepth levels).
// Views returned by Text() and TEKXMLAttribute::Value() stay valid until the
// text is replaced or the document is destroyed.

class TEKXML;
class TEKXMLElement;
class TEKXMLElementCollection;
struct TEKXMLStore;

class TEKXMLAttribute
{
public:
    const std::string &Name() const { return *FName; }
    std::string_view Value() const { return {FValue, FValueLength}; }

private:
    friend class TEKXMLElement;
    friend struct TEKXMLStore;
    friend class TEKXMLReader;
    const std::string *FName = nullptr;
    const char *FValue = nullptr;
    std::uint32_t FValueLength = 0;
};

// Attributes of one element in insertion order; duplicate names are kept.
class TEKXMLAttributeList
{
public:
    int Count() const { return static_cast<int>(FCount); }
    // 0-based; EListError outside 0..Count-1.
    const TEKXMLAttribute &Items(int index) const;
    // 1-based; EListError outside 1..Count.
    const TEKXMLAttribute &GetItemByOrd(int ord) const { return Items(ord - 1); }
    const TEKXMLAttribute *begin() const { return FItems; }
    const TEKXMLAttribute *end() const { return FItems + FCount; }

private:
    friend class TEKXMLElement;
    friend class TEKXMLReader;
    TEKXMLAttribute *FItems = nullptr;
    std::uint32_t FCount = 0;
    std::uint32_t FCapacity = 0;
};

class TEKXMLElement : public TEKRootClass
{
public:
    const std::string &Name() const { return *FName; }
    void SetName(std::string_view name);

    // Absent (null) until the first AddAttribute.
    const TEKXMLAttributeList *Attributes() const { return FAttributes; }
    // Appends; an attribute of the same name is not looked for.
    void AddAttribute(std::string_view name, std::string_view value);
    // Value of the first attribute named exactly so; empty when there is none.
    std::string GetAttribute(std::string_view name) const;
    // The first attribute named exactly so, or null.
    const TEKXMLAttribute *FindAttribute(std::string_view name) const;

    // The text exactly as set or read (CDATA markers and entity references
    // kept). A non-leaf keeps its text but is written without it.
    virtual std::string GetText() const;
    virtual void SetText(std::string_view text);
    // The same text without a copy.
    std::string_view Text() const { return {FText, FTextLength}; }

    // True until a child level is opened for the element.
    bool IsLeaf() const { return FElements == nullptr; }
    // The child list; null for a leaf.
    TEKXMLElementCollection *Elements() const { return FElements; }
    // Shorthands for the free functions below, applied to Elements().
    TEKXMLElement *FindElement(std::string_view name) const;
    TEKXMLElement *ElementByOrd(int ord) const;
    // Number of children; 0 for a leaf.
    int ElementCount() const;

    // The list that holds the element; null for the document itself.
    TEKXMLElementCollection *Collection() const { return FCollection; }
    // 0-based position in Collection(); -1 for the document.
    int Index() const { return FIndex; }
    TEKXML *Document() const;

    // The element in text form: tags, attributes, text or children; no
    // indentation, no line breaks, nothing escaped.
    std::string GetXMLText() const;
    // The text forms of the children, concatenated; empty for a leaf.
    std::string GetElementsXMLText() const;

protected:
    TEKXMLElement();
    // Elements are never destroyed one by one: their storage belongs to the
    // document and is released with it.
    ~TEKXMLElement() override = default;

private:
    friend class TEKXML;
    friend struct TEKXMLStore;
    friend class TEKXMLReader;

    TEKXMLElementCollection *FCollection = nullptr;
    const std::string *FName;
    const char *FText = nullptr;
    std::uint32_t FTextLength = 0;
    std::int32_t FIndex = -1;
    TEKXMLAttributeList *FAttributes = nullptr;
    TEKXMLElementCollection *FElements = nullptr;
};

// The ordered child elements of one element (its Owner).
class TEKXMLElementCollection
{
public:
    TEKXMLElement *Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FCount); }
    // 0-based; EListError outside 0..Count-1.
    TEKXMLElement *Items(int index) const;
    // 1-based; EListError outside 1..Count.
    TEKXMLElement *ElementByOrd(int ord) const { return Items(ord - 1); }
    TEKXMLElement *GetItemByOrd(int ord) const { return Items(ord - 1); }
    // The first child named exactly so, or null.
    TEKXMLElement *FindElement(std::string_view name) const;
    TEKXMLElement *const *begin() const { return FItems; }
    TEKXMLElement *const *end() const { return FItems + FCount; }

private:
    friend class TEKXML;
    friend class TEKXMLElement;
    friend struct TEKXMLStore;
    friend class TEKXMLReader;

    TEKXMLElement *FOwner = nullptr;
    TEKXML *FDocument = nullptr;
    TEKXMLElement **FItems = nullptr;
    std::uint32_t FCount = 0;
    std::uint32_t FCapacity = 0;
};

// The first child of the list named exactly so; null when there is none or
// when the list is absent (the Elements of a leaf).
TEKXMLElement *FindElement(const TEKXMLElementCollection *list, std::string_view name);
// The child at the 1-based ordinal; EListError outside 1..Count and for an
// absent list.
TEKXMLElement *ElementByOrd(const TEKXMLElementCollection *list, int ord);

// Storage of elements that a read handed over (IEKXMLReadObserver::
// ChildrenTaken): the elements live exactly as long as it. Move-only.
class TEKXMLPages
{
public:
    TEKXMLPages();
    TEKXMLPages(TEKXMLPages &&) noexcept;
    TEKXMLPages &operator=(TEKXMLPages &&) noexcept;
    ~TEKXMLPages();
    // Bytes held.
    std::size_t Bytes() const { return FBytes; }

private:
    friend class TEKXMLReader;
    std::vector<std::unique_ptr<char[]>> FPages;
    std::size_t FBytes = 0;
};

// Told of each element of a document being read as soon as its end has been
// read: the element and everything below it are complete, and the rest of
// the read changes none of it, so another thread may read it once it has been
// handed over properly. depth is 0 for a child of the root. Called on the
// reading thread, never for the root itself.
//
// The observer may also take the children of one element at a time out of
// the tree, so that a long list need not be held whole: a child taken, with
// everything below it, is handed over by ChildrenTaken instead of ElementRead,
// and ElementRead is not called below it. The element keeps an empty child
// list. A read that fails inside a taken child keeps that child in the tree.
class IEKXMLReadObserver
{
public:
    virtual void ElementRead(const TEKXMLElement &element, int depth) = 0;
    // Asked when element (at depth, never the root) receives its first child,
    // unless children are being taken already: true to take its children.
    virtual bool TakeChildren(const TEKXMLElement &element, int depth);
    // Taken children, complete, in document order, each once; the elements
    // live as long as pages, which may be empty when they live in the
    // document (after a failed read). The element whose children are taken
    // is told of by ElementRead after its last child has been handed over.
    virtual void ChildrenTaken(std::vector<const TEKXMLElement *> &&children, TEKXMLPages &&pages);

protected:
    ~IEKXMLReadObserver() = default;
};

// Limits of every read (TEKXML::LoadFromStream), so that no answer can make
// the tree many times larger than itself. A read that reaches one fails where
// it was reached, and ErrorReason names the limit.
//
// Levels of elements, the root being the first. Real answers nest fewer than
// 10 levels; each level costs the reader an element, a child list and a
// level frame (about 130 bytes for the 7 bytes of "<a></a>").
inline constexpr int kXMLMaxDepth = 256;
// Elements and attributes of one read: kXMLNodeFloor, plus one for every
// kXMLBytesPerNode bytes of input. The densest legitimate answer, a data set
// of one-digit cells ("<fld fldord=\"1\">2</fld>"), spends 11.5 bytes per
// node and costs the tree about 5 times its bytes; a node costs 24 to 100
// bytes, so no input of any shape costs more than about 12 times its bytes,
// where "<a/>" repeated would cost 16 and "<a>" nested 19.
inline constexpr std::size_t kXMLNodeFloor = 65536;
inline constexpr std::size_t kXMLBytesPerNode = 8;

// The node budget of a read of inputSize bytes.
constexpr std::size_t XMLNodeBudget(std::size_t inputSize)
{
    return kXMLNodeFloor + inputSize / kXMLBytesPerNode;
}

// The document: itself the root element, plus the building cursor.
class TEKXML final : public TEKXMLElement
{
public:
    TEKXML();
    ~TEKXML() override;

    // The element that the last building step produced (the document after
    // creation), or null right after OpenLevel.
    TEKXMLElement *CurrentElement() const { return FCurrentElement; }
    // The list AddElement appends to; null after creation.
    TEKXMLElementCollection *CurrentList() const { return FCurrentList; }

    // Gives CurrentElement a child list and makes it current. With no current
    // element it does nothing and returns null.
    TEKXMLElementCollection *OpenLevel();
    // Back to the owner of the current list; returns the list now current.
    TEKXMLElementCollection *CloseLevel();
    // Appends to CurrentList and makes the new element current; without an
    // open level it adds nothing and returns null.
    TEKXMLElement *AddElement(std::string_view name);
    TEKXMLElement *AddTextElement(std::string_view name, std::string_view text);

    // The declaration, one line feed, the root in text form; no final line feed.
    std::string GetDocumentText() const;
    // GetDocumentText in windows-1250, as sent on the wire.
    std::string GetDocumentBytes() const;

    // Reads the whole answer (windows-1250 bytes) into the document, which is
    // emptied first: 0 on success, -1 on failure. Input that ends between
    // characters succeeds when it was not empty and no element that received
    // children is still open (so an answer cut inside the root's own text or
    // end tag succeeds). On failure the document keeps what was built before
    // the failure. Never throws for any input; runs in one pass; inputs of
    // 4 GiB and more fail, and so does a read that reaches a limit below.
    int LoadFromStream(std::string_view bytes);
    // The same, telling the observer of every element read.
    int LoadFromStream(std::string_view bytes, IEKXMLReadObserver *observer);
    int LoadFromStream(const char *data, std::size_t size)
    {
        return LoadFromStream(std::string_view(data, size));
    }
    // Reads the stream from its start to its end.
    int LoadFromStream(std::istream &stream);
    // After a failed read, the 0-based byte offset in the input (a byte-order
    // mark included) at which reading stopped: the first byte that does not
    // fit, or the input's size when it ends too early; 0 when reading could
    // not begin (no memory, input of 4 GiB or more). Empty after a successful
    // read and before the first.
    std::optional<std::size_t> ErrorOffset() const { return FErrorOffset; }
    // After a failed read that well-formed input could have met too, what
    // stopped it: "nesting deeper than 256 levels" or "more than N elements
    // and attributes" (the limits above), "out of memory", "a text of 4 GiB
    // or more", "input of 4 GiB or more". Empty when the input is not
    // well-formed, after a successful read and before the first.
    const std::string &ErrorReason() const { return FErrorReason; }
    // After a failed read, "<reason> at byte N", the reason being
    // "not well-formed" when ErrorReason is empty; empty when ErrorOffset is.
    std::string ErrorText() const;

private:
    friend class TEKXMLElement;
    friend class TEKXMLReader;

    // Records a failed read.
    void Failed(std::size_t offset, std::string_view reason) noexcept;

    std::unique_ptr<TEKXMLStore> FStore;
    TEKXMLElement *FCurrentElement;
    TEKXMLElementCollection *FCurrentList = nullptr;
    std::optional<std::size_t> FErrorOffset;
    std::string FErrorReason;
};
