// The PDF-backed document model as a test tool sees it.
//
// pdfdm info FILE [-p PASSWORD]: per page its five boxes and Rotate, then how the model reads
// the page's shadings, patterns and colour spaces; the document information entries; the
// compression of every image among the file's objects:
//   page N rotate R media X1 Y1 X2 Y2 crop ... bleed ... trim ... art ...
//   page N shading NAME type T space FAMILY[ function KIND]   (or "none" when the model reads none)
//   page N pattern NAME shading type T | tiling | none
//   page N colorspace NAME FAMILY COMPONENTS | none
//   info KEY VALUE                                             (UTF-8)
//   image OBJ compression FILTER|none
//   function OBJ GEN /FunctionType T /KEY VALUE ...            (every function the shadings,
//       patterns and colour spaces above, the file's other shadings and its images' colour
//       spaces reach, once, with the values the model reads: Domain,
//       Range, Size, BitsPerSample, Order, Encode, Decode, C0, C1, N, Bounds, Functions; OBJ 0
//       for a function that is no object of its own)
//
// pdfdm remake IN OUT [-p PASSWORD]: a new document whose pages keep the boxes, rotation and
// content of IN's pages, with every shading, shading pattern and colour space of their
// resources (and the functions they use) made anew through the factories of the new document.
// Other resources are not carried. Exit 0, 1 when a file does not open or cannot be written,
// 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "base/text.h"
#include "../pdfcontent/common.h"
#include "open.h"
#include "colour/cie.h"
#include "colour/devicen.h"
#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/nchannel.h"
#include "colour/separation.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfmetadata.h"
#include "docmodel/pdfpage.h"
#include "docmodel/pdfshadings.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using pdfcontent::Num;

// Corners come out in the order x1 y1 x2 y2, the order the page line of the info listing uses for
// its five boxes.
std::string Box(const BSE::CRect& r) { return Num(r.x1) + " " + Num(r.y1) + " " + Num(r.x2) + " " + Num(r.y2); }

std::string Utf8(const unsigned short* p) { return BSE::Utf16ToUtf8Text(p, BSE::kZeroTerminated); }

// Tells the kind by probing one interface after another, because the base interface is not asked
// for a type number. A null pointer fails each cast and so gives "none", which lets callers pass
// what they have without a test.
const char* FunctionKind(DOC::IFunction* p) {
    if (dynamic_cast<DOC::ISampledFunction*>(p))
        return "sampled";
    if (dynamic_cast<DOC::IExponentialFunction*>(p))
        return "exponential";
    if (dynamic_cast<DOC::IStitchingFunction*>(p))
        return "stitching";
    if (dynamic_cast<DOC::IPostScriptFunction*>(p))
        return "postscript";
    if (dynamic_cast<DOC::IArrayFunction*>(p))
        return "array";
    return "none";
}

// Opens FILE as a model document reporting to the log; null when it does not open.
BSE::CObjectPtr<PDFDOC::CDocument> Open(const char* szFile, const char* szPassword, pdfcontent::SLog& log,
                                        BSE::CObjectPtr<BSE::CFileStream>& pStream) {
    return pdfdm::OpenModel(szFile, szPassword, log, pStream, 0);
}

// The entries of one category of a resource dictionary, in key order.
template <class F> void ForEach(PDF::CObject* pResources, const char* szCategory, F f) {
    // A resource dictionary without this category, or with something other than a dictionary under
    // it, simply has no entries: the callback is not called and nothing is reported.
    PDF::CObjectPtr pDict = PDF::GetEntry(pResources, szCategory);
    if (pDict.IsNull() || !pDict->IsDictionary())
        return;
    for (int pos = pDict->GetBegin(); pos != pDict->GetEnd(); pos = pDict->GetNext(pos)) {
        const char* szKey = pDict->GetKey(pos);
        // A null key reaches the callback as an empty string, since the callbacks print it with %s
        // and use it as an entry name, where a null pointer would not do.
        f(szKey != nullptr ? szKey : "", pDict->GetValue(pos));
    }
}

// Builds the tail shared by the shading and pattern lines, such as "type 2 space DeviceRGB
// function sampled". The function part is left out when the shading has none. The pointer must not
// be null; both callers test it first.
std::string Shading(PDFDOC::CShading* p) {
    std::string s = "type " + std::to_string(p->GetType());
    // Kept in a local so that the space stays alive while its name is read through the plain
    // pointer below.
    auto pSpace = p->GetColorSpace();
    auto* pPdfSpace = dynamic_cast<PDF::CColorSpace*>(pSpace.Get());
    s += std::string(" space ") + (pPdfSpace ? pPdfSpace->GetName() : "none");
    DOC::IFunction* pFunction = nullptr;
    // The three shading interfaces have no common method for the function, so the fitting one is
    // found by casting. CFunctionLister::AddShading makes the same choice; a new kind of shading
    // has to be added in both.
    if (auto* g = dynamic_cast<DOC::IGradientShading*>(p))
        pFunction = g->GetFunction();
    else if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p))
        pFunction = f->GetFunction();
    else if (auto* m = dynamic_cast<DOC::IMeshShading*>(p))
        pFunction = m->GetFunction();
    if (pFunction != nullptr)
        s += std::string(" function ") + FunctionKind(pFunction);
    return s;
}

// The functions a page's resources reach through the model, in the order first met.
class CFunctionLister {
public:
    // Lists a function before its members, so a stitching function S over A and B gives S, A, B.
    // The depth is tested before the set is touched: a function met too deep is not marked as seen
    // and can still be listed when a shorter path reaches it.
    void Add(DOC::IFunction* p, int nDepth = 0) {
        if (p == nullptr || nDepth > 16 || !m_seen.insert(p).second)
            return;
        // The entry takes a reference, so a listed function is not freed while the listing grows.
        // That also keeps its address from being reused by another function, which m_seen would
        // then take for one already listed.
        m_functions.emplace_back(p);
        BSE::CIObjectArray members;
        if (auto* st = dynamic_cast<DOC::IStitchingFunction*>(p))
            st->GetFunctions(members);
        else if (auto* a = dynamic_cast<DOC::IArrayFunction*>(p))
            a->GetFunctions(members);
        // Only stitching and array functions fill the list; for the other kinds it stays empty and
        // the recursion ends here. A member that is not a function casts to null, which Add
        // ignores.
        for (int i = 0; i < members.GetCount(); ++i)
            Add(dynamic_cast<DOC::IFunction*>(members.GetAt(i)), nDepth + 1);
    }
    // Collects the function of the shading itself and then those its colour space reaches, for
    // instance the tint transform of a Separation space. Null is accepted, so callers can hand
    // over a shading the model could not read.
    void AddShading(PDFDOC::CShading* p) {
        if (p == nullptr)
            return;
        if (auto* g = dynamic_cast<DOC::IGradientShading*>(p))
            Add(g->GetFunction());
        else if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p))
            Add(f->GetFunction());
        else if (auto* m = dynamic_cast<DOC::IMeshShading*>(p))
            Add(m->GetFunction());
        auto pSpace = p->GetColorSpace();
        AddSpace(pSpace.Get());
    }
    // Walks down through alternate and base spaces, adding the tint transforms on the way. An
    // Indexed space over a Separation space reaches the tint transform at depth 1 and the
    // alternate space at depth 2. Spaces are not remembered as functions are, so the depth limit
    // is what ends a chain that leads back to itself; functions met twice are dropped by Add.
    void AddSpace(DOC::IColorSpace* p, int nDepth = 0) {
        if (p == nullptr || nDepth > 16)
            return;
        if (auto* t = dynamic_cast<DOC::ITintColorSpace*>(p)) {
            Add(t->GetTintTransform());
            AddSpace(t->GetAlternateColorSpace(), nDepth + 1);
        }
        if (auto* i = dynamic_cast<DOC::IIndexedColorSpace*>(p))
            AddSpace(i->GetBaseColorSpace(), nDepth + 1);
        if (auto* c = dynamic_cast<DOC::IICCBasedColorSpace*>(p))
            AddSpace(c->GetAlternateColorSpace(), nDepth + 1);
    }
    void Print() const {
        for (const auto& p : m_functions)
            std::printf("function %s%s\n", Identity(p.Get()).c_str(), Values(p.Get()).c_str());
    }

private:
    // Gives "12 0" for object 12 generation 0. A function written directly inside another object,
    // or one without a PDF object behind it, gives "0 0". The same text with " R" added names the
    // members of a stitching function, so the two can be matched in the listing.
    static std::string Identity(DOC::IFunction* p) {
        PDF::CObject* pObject = PDFDOC::CFunction::From(p) ? PDFDOC::CFunction::From(p)->GetPdfObject() : nullptr;
        if (pObject == nullptr || !pObject->IsIndirect())
            return "0 0";
        return std::to_string(pObject->GetObjNumber()) + " " + std::to_string(pObject->GetGenNumber());
    }
    static std::string Array(const double* p, int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + Num(p[i]);
        return s + "]";
    }
    // Pairs given as two arrays, written as one array of pairs.
    static std::string Pairs(const std::vector<double>& lo, const std::vector<double>& hi) {
        // Interleaves the two arrays: lows 0 and -1 with highs 1 and 5 become [0 1 -1 5], the way
        // a PDF file writes Domain, Range, Encode and Decode. Both arrays must have the same
        // length, as the loop counts by the lows.
        std::vector<double> v;
        for (size_t i = 0; i < lo.size(); ++i)
            v.push_back(lo[i]), v.push_back(hi[i]);
        return Array(v.data(), static_cast<int>(v.size()));
    }
    // Calls the getter twice: first with null buffers to learn the number of pairs, then with
    // buffers of that size. At most 64 pairs are read, so a function with more is shown cut short.
    // A count of zero prints as [].
    template <class F> static std::string ReadPairs(F read) {
        const int n = std::min(read(nullptr, 0, nullptr, 0), 64);
        std::vector<double> lo(static_cast<size_t>(std::max(n, 0))), hi(lo.size());
        read(lo.data(), n, hi.data(), n);
        return Pairs(lo, hi);
    }
    // Domain and Range are read for all kinds; the branches below add the keys that belong to one
    // kind. PostScript and array functions get no further keys. The members of an array function
    // still appear, as Add lists them on lines of their own.
    static std::string Values(DOC::IFunction* p) {
        const char* szType = dynamic_cast<DOC::ISampledFunction*>(p)       ? "0"
                             : dynamic_cast<DOC::IExponentialFunction*>(p) ? "2"
                             : dynamic_cast<DOC::IStitchingFunction*>(p)   ? "3"
                             : dynamic_cast<DOC::IPostScriptFunction*>(p)  ? "4"
                                                                           : "array";
        std::string s = std::string(" /FunctionType ") + szType;
        s += " /Domain " + ReadPairs([p](double* a, int na, double* b, int nb) { return p->GetDomain(a, na, b, nb); });
        s += " /Range " + ReadPairs([p](double* a, int na, double* b, int nb) { return p->GetRange(a, na, b, nb); });
        if (auto* f = dynamic_cast<DOC::ISampledFunction*>(p)) {
            // Same two-step reading as ReadPairs, with one number per input dimension and the same
            // cap of 64.
            const int m = std::min(f->GetSize(nullptr, 0), 64);
            std::vector<int> size(static_cast<size_t>(std::max(m, 0)));
            f->GetSize(size.data(), m);
            // Copied to doubles only because Array formats doubles; a size of 256 still goes
            // through the same number formatting as the other values.
            std::vector<double> sizes(size.begin(), size.end());
            s += " /Size " + Array(sizes.data(), static_cast<int>(sizes.size()));
            s += " /BitsPerSample " + std::to_string(f->GetBitsPerSample());
            s += " /Order " + std::to_string(f->GetOrder());
            s += " /Encode " + ReadPairs([f](double* a, int na, double* b, int nb) { return f->GetEncode(a, na, b, nb); });
            s += " /Decode " + ReadPairs([f](double* a, int na, double* b, int nb) { return f->GetDecode(a, na, b, nb); });
        } else if (auto* e = dynamic_cast<DOC::IExponentialFunction*>(p)) {
            // The count is the number of output components, so C0 and C1 have the same length: a
            // function giving an RGB colour has three values in each. N is a single exponent for
            // all of them.
            const int n = std::min(e->GetC0C1(nullptr, 0, nullptr, 0), 64);
            std::vector<double> c0(static_cast<size_t>(std::max(n, 0))), c1(c0.size());
            e->GetC0C1(c0.data(), n, c1.data(), n);
            s += " /C0 " + Array(c0.data(), n) + " /C1 " + Array(c1.data(), n) + " /N " + Num(e->GetN());
        } else if (auto* st = dynamic_cast<DOC::IStitchingFunction*>(p)) {
            // Bounds holds the inner limits between neighbouring members, so it is one shorter
            // than the list of functions: three members have two bounds. Encode has one pair per
            // member.
            const int k = std::min(st->GetBounds(nullptr, 0), 64);
            std::vector<double> bounds(static_cast<size_t>(std::max(k, 0)));
            st->GetBounds(bounds.data(), k);
            s += " /Bounds " + Array(bounds.data(), k);
            s += " /Encode " + ReadPairs([st](double* a, int na, double* b, int nb) { return st->GetEncode(a, na, b, nb); });
            BSE::CIObjectArray members;
            st->GetFunctions(members);
            s += " /Functions [";
            // Members are named by object number only; their own values stand on their own lines.
            // A member that is no object of its own shows as "0 0 R".
            for (int i = 0; i < members.GetCount(); ++i)
                s += (i ? " " : "") + Identity(dynamic_cast<DOC::IFunction*>(members.GetAt(i))) + " R";
            s += "]";
        }
        return s;
    }

    // Raw pointers used for comparison only; the references in m_functions are what keep these
    // addresses valid.
    std::set<DOC::IFunction*> m_seen;
    // Held, as a colour space owning a tint transform may go before the listing is printed.
    std::vector<BSE::CObjectPtr<DOC::IFunction>> m_functions;
};

int Info(int argc, char** argv) {
    pdfcontent::SArgs args;
    // The shared argument reader also knows a page number. This command treats the whole file, so
    // a given page is a wrong command line.
    if (!args.Read(argc, argv) || args.m_nPage != 0)
        return 2;
    // The log and the stream are declared before the document and so are destroyed after it; the
    // document reports to the one and reads from the other until its end.
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pStream;
    BSE::CObjectPtr<PDFDOC::CDocument> pDocument = Open(args.m_szFile, args.m_szPassword, log, pStream);
    if (!pDocument)
        return 1;
    PDFDOC::CDocument& document = *pDocument;
    BSE::IErrorContext* pContext = &log.m_handler;
    auto pPages = document.CreatePageExtractor(pContext);
    // One lister for the whole run: pages, the other shadings of the file and the images all feed
    // it, and it prints once at the end.
    CFunctionLister functions;
    int n = 0;
    for (BSE::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        ++n;
        BSE::CRect media, crop, bleed, trim, art;
        pPage->GetMediaBox(media);
        pPage->GetCropBox(crop);
        pPage->GetBleedBox(bleed);
        pPage->GetTrimBox(trim);
        pPage->GetArtBox(art);
        const std::string page = "page " + std::to_string(n);
        std::printf("%s rotate %d media %s crop %s bleed %s trim %s art %s\n", page.c_str(), pPage->GetRotate(),
                    Box(media).c_str(), Box(crop).c_str(), Box(bleed).c_str(), Box(trim).c_str(), Box(art).c_str());
        auto* pModelPage = dynamic_cast<PDFDOC::CPage*>(pPage.Get());
        PDF::CObject* pResources = pModelPage->GetResources(false)->Get();
        // The callbacks run inside ForEach, before it returns, so capturing the page text and the
        // lister by reference is enough.
        ForEach(pResources, "Shading", [&](const char* szName, const PDF::CObjectPtr& p) {
            auto pShading = document.GetShading(p.Get(), pContext);
            std::printf("%s shading %s %s\n", page.c_str(), szName, pShading ? Shading(pShading).c_str() : "none");
            functions.AddShading(pShading);
        });
        ForEach(pResources, "Pattern", [&](const char* szName, const PDF::CObjectPtr& p) {
            // PatternType 1 is a tiling pattern, which has a content stream instead of a shading.
            // It is reported here without asking the model, which keeps it apart from a shading
            // pattern that cannot be read and prints "none".
            PDF::CObjectPtr pType = PDF::GetEntry(p.Get(), "PatternType");
            if (!pType.IsNull() && pType->GetIntegerValue() == 1) {
                std::printf("%s pattern %s tiling\n", page.c_str(), szName);
                return;
            }
            auto pPattern = document.GetShadingPattern(p.Get(), pContext);
            auto* pShading = pPattern ? PDFDOC::CShading::From(pPattern->GetShading()) : nullptr;
            // The lister takes its own references to the functions, so they outlast the pattern,
            // which may go when the callback ends.
            functions.AddShading(pShading);
            std::printf("%s pattern %s %s\n", page.c_str(), szName,
                        pShading ? ("shading " + Shading(pShading)).c_str() : "none");
        });
        ForEach(pResources, "ColorSpace", [&](const char* szName, const PDF::CObjectPtr& p) {
            // Made in two steps, first the space from the object as the file gives it, then its
            // preparation by the document. The image colour spaces further down and Remake go the
            // same way, so all of them describe a space as the model sees it.
            BSE::CObjectPtr<PDF::CColorSpace> pSpace =
                document.PrepareColorSpace(PDF::CreateColorSpace(&document, p.Get()), pContext);
            functions.AddSpace(PDF::CColorSpace::AsInterface(pSpace.Get()));
            if (pSpace)
                std::printf("%s colorspace %s %s %d\n", page.c_str(), szName, pSpace->GetName(),
                            pSpace->GetComponentCount());
            else
                std::printf("%s colorspace %s none\n", page.c_str(), szName);
        });
    }
    auto pEntries = document.CreateMetadataExtractor(pContext);
    // The extractor marks its end with an empty entry, not with a null pointer as the page
    // extractor does.
    for (DOC::CMetadataEntry e = pEntries->GetNext(); !e.IsEmpty(); e = pEntries->GetNext())
        std::printf("info %s %s\n", Utf8(e.m_szKey).c_str(), Utf8(e.m_szValue).c_str());
    PDF::CFileImpl* pFile = document.GetFile();
    PDF::CXRefTable& table = pFile->GetMainTable();
    // Starts at 1 because object 0 is the head of the free list in a PDF file and never holds an
    // object.
    for (int i = 1; i < table.GetSize(); ++i) {
        const PDF::CXRefEntry& e = table.GetEntry(i);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        // The second field is the generation number only for an ordinary entry in use. For an
        // object inside an object stream it means something else, and such an object has
        // generation 0 by definition.
        PDF::CObjectPtr p = pFile->GetObject(i, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
        if (p.IsNull())
            continue;
        // Shadings of forms, soft masks and patterns the pages reach only indirectly.
        if (!PDF::GetEntry(p, "ShadingType").IsNull())
            functions.AddShading(PDFDOC::CShading::From(document.GetShading(p.Get(), pContext)));
        // Only image streams go on from here. Images written inline in page content are no objects
        // of their own and so are not met by this walk.
        if (!p->IsStream() || !PDF::IsName(PDF::GetEntry(p, "Subtype"), "Image"))
            continue;
        PDF::CObjectPtr pImageSpace = PDF::GetEntry(p, "ColorSpace");
        // An image may lack this entry, as stencil masks do; it still gets its compression line
        // below.
        if (!pImageSpace.IsNull()) {
            BSE::CObjectPtr<PDF::CColorSpace> pSpace =
                document.PrepareColorSpace(PDF::CreateColorSpace(&document, pImageSpace.Get()), pContext);
            functions.AddSpace(PDF::CColorSpace::AsInterface(pSpace.Get()));
        }
        BSE::CObjectPtr<PDF::IByteStream> pData;
        auto pCompression = document.GetImageCompression(p, pData, pContext);
        auto* pModel = dynamic_cast<PDFDOC::CImageCompression*>(pCompression.Get());
        std::printf("image %d compression %s\n", i, pModel ? pModel->GetFilterName(false) : "none");
    }
    // Printed last, after the pages and the object table have been walked, so that a function
    // reached from several places has one line.
    functions.Print();
    std::fflush(stdout);
    return 0;
}

// Re-creation through the factories of another document ---------------------------------------------

class CRemaker {
public:
    // Keeps references to both documents, so they must outlive the remaker.
    CRemaker(PDFDOC::CDocument& source, PDFDOC::CDocument& target, BSE::IErrorContext* pContext)
        : m_source(source), m_target(target), m_pContext(pContext) {}

    // Returns the earlier copy when the same function is asked for again, so two users of one
    // function share one new function. The map is filled only after MakeFunction returns, so a
    // function that contains itself is stopped by the depth limit, not by the map.
    BSE::CObjectPtr<DOC::IFunction> Function(DOC::IFunction* p, int nDepth = 0) {
        if (p == nullptr || nDepth > 16)
            return nullptr;
        auto it = m_functions.find(p);
        if (it != m_functions.end())
            return it->second;
        BSE::CObjectPtr<DOC::IFunction> pNew = MakeFunction(p, nDepth);
        // A null result is stored too: what could not be made once is not tried again.
        m_functions[p] = pNew;
        return pNew;
    }

    // Works like Function, but first casts to the concrete class, since MakeColorSpace needs the
    // family and the data behind the interface. Depth is counted across spaces and tint functions
    // together.
    BSE::CObjectPtr<DOC::IColorSpace> ColorSpace(DOC::IColorSpace* p, int nDepth = 0) {
        auto* pSpace = p != nullptr ? dynamic_cast<PDF::CColorSpace*>(p) : nullptr;
        if (pSpace == nullptr || nDepth > 16)
            return nullptr;
        auto it = m_spaces.find(pSpace);
        if (it != m_spaces.end())
            return it->second;
        BSE::CObjectPtr<DOC::IColorSpace> pNew = MakeColorSpace(pSpace, nDepth);
        m_spaces[pSpace] = pNew;
        return pNew;
    }

    BSE::CObjectPtr<DOC::IShading> Shading(PDFDOC::CShading* p) {
        if (p == nullptr)
            return nullptr;
        auto it = m_shadings.find(p);
        if (it != m_shadings.end())
            return it->second;
        BSE::CObjectPtr<DOC::IShading> pNew = MakeShading(p);
        m_shadings[p] = pNew;
        return pNew;
    }

private:
    BSE::CObjectPtr<DOC::IFunction> MakeFunction(DOC::IFunction* p, int nDepth) {
        // m is the number of inputs and n the number of outputs. They size the other arrays as
        // well: Size and Encode go by m, Decode, C0 and C1 by n.
        const int m = p->GetDomain(nullptr, 0, nullptr, 0), n = p->GetRange(nullptr, 0, nullptr, 0);
        std::vector<double> dLo(m), dHi(m), rLo(n), rHi(n);
        p->GetDomain(dLo.data(), m, dHi.data(), m);
        p->GetRange(rLo.data(), n, rHi.data(), n);
        // A Range the file did not give is left out again.
        PDF::CObject* pObject = PDFDOC::CFunction::From(p) ? PDFDOC::CFunction::From(p)->GetPdfObject() : nullptr;
        // Kept apart from n because n is still needed for C0 and C1. With three outputs and no
        // Range in the file, C0 has three values while nRange is 0. Range is optional only for
        // exponential and stitching functions; sampled and PostScript functions require it and are
        // given n below.
        const int nRange = PDF::GetEntry(pObject, "Range").IsNull() ? 0 : n;
        if (auto* s = dynamic_cast<DOC::ISampledFunction*>(p)) {
            std::vector<int> size(m);
            s->GetSize(size.data(), m);
            std::vector<double> eLo(m), eHi(m), deLo(n), deHi(n);
            s->GetEncode(eLo.data(), m, eHi.data(), m);
            s->GetDecode(deLo.data(), n, deHi.data(), n);
            BSE::CObjectPtr<PDF::IByteStream> pSamples(s->GetSampleStream());
            if (!pSamples)
                return nullptr;
            // The target gets its own copy in memory and does not depend on the source stream.
            // Reset after copying matters: the factory has to read from the first byte, not from
            // where the copy ended. The PostScript program and the mesh data are handled alike.
            BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream());
            pCopy->CopyFrom(pSamples);
            pCopy->Reset();
            return m_target.CreateSampledFunction(dLo.data(), m, dHi.data(), m, rLo.data(), n, rHi.data(), n,
                                                  size.data(), m, s->GetBitsPerSample(), s->GetOrder(), eLo.data(), m,
                                                  eHi.data(), m, deLo.data(), n, deHi.data(), n, pCopy);
        }
        if (auto* e = dynamic_cast<DOC::IExponentialFunction*>(p)) {
            std::vector<double> c0(n), c1(n);
            e->GetC0C1(c0.data(), n, c1.data(), n);
            return m_target.CreateExponentialFunction(dLo.data(), m, dHi.data(), m, rLo.data(), nRange, rHi.data(),
                                                      nRange, c0.data(), n, c1.data(), n, e->GetN());
        }
        if (auto* st = dynamic_cast<DOC::IStitchingFunction*>(p)) {
            BSE::CIObjectArray members, copies;
            const int k = st->GetFunctions(members);
            for (int i = 0; i < k; ++i) {
                auto pCopy = Function(dynamic_cast<DOC::IFunction*>(members.GetAt(i)), nDepth + 1);
                // One member that cannot be made fails the whole function. Skipping it would shift
                // the others against Bounds and Encode, which go by position.
                if (!pCopy)
                    return nullptr;
                copies.Add(pCopy.Get());
            }
            // k members need k - 1 bounds and k Encode pairs: three members give two bounds and
            // three pairs. The test keeps an empty list from asking for a negative size.
            std::vector<double> bounds(k > 0 ? k - 1 : 0), eLo(k), eHi(k);
            st->GetBounds(bounds.data(), static_cast<int>(bounds.size()));
            st->GetEncode(eLo.data(), k, eHi.data(), k);
            return m_target.CreateStitchingFunction(dLo.data(), m, dHi.data(), m, rLo.data(), nRange, rHi.data(),
                                                    nRange, copies, bounds.data(), static_cast<int>(bounds.size()),
                                                    eLo.data(), k, eHi.data(), k);
        }
        if (auto* ps = dynamic_cast<DOC::IPostScriptFunction*>(p)) {
            BSE::CObjectPtr<PDF::IByteStream> pProgram(ps->GetProgram());
            if (!pProgram)
                return nullptr;
            BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream());
            pCopy->CopyFrom(pProgram);
            pCopy->Reset();
            return m_target.CreatePostScriptFunction(dLo.data(), m, dHi.data(), m, rLo.data(), n, rHi.data(), n,
                                                     pCopy);
        }
        if (auto* a = dynamic_cast<DOC::IArrayFunction*>(p)) {
            BSE::CIObjectArray members, copies;
            const int k = a->GetFunctions(members);
            // The order of the members is the order of the output components, so a member that
            // fails cannot be left out and ends the copy.
            for (int i = 0; i < k; ++i) {
                auto pCopy = Function(dynamic_cast<DOC::IFunction*>(members.GetAt(i)), nDepth + 1);
                if (!pCopy)
                    return nullptr;
                copies.Add(pCopy.Get());
            }
            return m_target.CreateArrayFunction(copies);
        }
        // A function of no known kind is not copied; the caller sees null, as it does for a failed
        // member.
        return nullptr;
    }

    // Chooses the factory by family and first copies what the space is built on. Null means the
    // space cannot be remade, and the resource or shading using it is then left out.
    BSE::CObjectPtr<DOC::IColorSpace> MakeColorSpace(PDF::CColorSpace* p, int nDepth) {
        DOC::CColorValue white, black, gamma, matrix;
        switch (p->GetFamily()) {
        // Device spaces carry no parameters, so the target's own space of the same family stands
        // in for the source's.
        case DOC::eFamilyDeviceGray:
        case DOC::eFamilyDeviceRGB:
        case DOC::eFamilyDeviceCMYK:
            return m_target.GetDeviceColorSpace(p->GetFamily());
        case DOC::eFamilyCalGray:
            p->GetWhitePoint(white), p->GetBlackPoint(black), p->GetGamma(gamma);
            return m_target.CreateCalGrayColorSpace(white.m_aComponents, black.m_aComponents, gamma.m_aComponents);
        case DOC::eFamilyCalRGB:
            p->GetWhitePoint(white), p->GetBlackPoint(black), p->GetGamma(gamma), p->GetMatrix(matrix);
            return m_target.CreateCalRGBColorSpace(matrix.m_aComponents, 9, white.m_aComponents, black.m_aComponents,
                                                   gamma.m_aComponents);
        case DOC::eFamilyLab: {
            p->GetWhitePoint(white), p->GetBlackPoint(black);
            const double* pRange = p->GetRange();
            // A Lab Range in a PDF file covers only a and b, while the factory takes six values.
            // The first pair is therefore the fixed L range 0 to 100, and the other four are taken
            // from positions 2 to 5 of the source.
            const double range[6] = {0, 100, pRange[2], pRange[3], pRange[4], pRange[5]};
            return m_target.CreateLabColorSpace(white.m_aComponents, black.m_aComponents, range);
        }
        case DOC::eFamilyICCBased: {
            auto* pICC = dynamic_cast<PDF::CICCBasedColorSpace*>(p);
            // The profile as the file stores it.
            BSE::CObjectPtr<PDF::IByteStream> pProfile(pICC->GetProfileData());
            if (!pProfile)
                return nullptr;
            // The profile may have been read before, so it is set back to its start before the new
            // space takes it.
            pProfile->Reset();
            // The alternate is optional for an ICC based space, so a null result is passed on and
            // does not stop the copy. An Indexed space below does stop without its base.
            auto pAlternate = ColorSpace(PDF::CColorSpace::AsInterface(pICC->GetAlternate()), nDepth + 1);
            return m_target.CreateICCBasedColorSpace(pProfile, pAlternate);
        }
        case DOC::eFamilyIndexed: {
            auto* pIndexed = dynamic_cast<PDF::CIndexedColorSpace*>(p);
            auto pBase = ColorSpace(PDF::CColorSpace::AsInterface(pIndexed->GetBase()), nDepth + 1);
            size_t nLength = 0;
            const unsigned char* pLookup = pIndexed->GetLookupBytes(nLength);
            // The number of palette entries is not passed; it follows from the byte count and the
            // base. 768 bytes over a base of three components are 256 entries.
            return pBase ? m_target.CreateIndexedColorSpace(pLookup, static_cast<int>(nLength), pBase) : nullptr;
        }
        case DOC::eFamilySeparation: {
            auto* pSeparation = dynamic_cast<PDF::CSeparationColorSpace*>(p);
            auto pAlternate = ColorSpace(PDF::CColorSpace::AsInterface(pSeparation->GetAlternate()), nDepth + 1);
            auto pTint = Function(pSeparation->GetTintTransform(), nDepth + 1);
            BSE::CBasicString<char> name;
            pSeparation->GetColorantName(name);
            // The factory's result is wrapped again as the general interface. The temporary it
            // returns lives until the end of the full expression, so the new pointer takes its
            // reference before the temporary gives up its own.
            return BSE::CObjectPtr<DOC::IColorSpace>(
                m_target.CreateSeparationColorSpace(name.GetData(), pAlternate, pTint).Get());
        }
        // Two classes share this family, plain DeviceN and NChannel, and both are made anew
        // through the NChannel factory. For plain DeviceN the process space stays null and the
        // component list empty.
        case DOC::eFamilyDeviceN: {
            PDF::CColorSpace* pAlternateSpace = nullptr;
            DOC::IFunction* pTintTransform = nullptr;
            DOC::IColorSpace* pProcess = nullptr;
            // These point at names owned by the source space, which must stay alive until the
            // factory call below is done.
            std::vector<const char*> names, components;
            if (auto* d = dynamic_cast<PDF::CDeviceNColorSpace*>(p)) {
                pAlternateSpace = d->GetAlternate(), pTintTransform = d->GetTintTransform();
                for (int i = 0; i < d->GetComponentCount(); ++i)
                    names.push_back(d->GetColorantName(i));
            } else if (auto* c = dynamic_cast<PDF::CNChannelColorSpace*>(p)) {
                pAlternateSpace = c->GetAlternate(), pTintTransform = c->GetTintTransform();
                pProcess = c->GetProcessColorSpace();
                for (int i = 0; i < c->GetComponentCount(); ++i)
                    names.push_back(c->GetColorantName(i));
                // No count is asked for: the list of process components ends at the first null
                // name, and without a process space it is not read at all.
                for (int i = 0; pProcess != nullptr && c->GetProcessComponentName(i) != nullptr; ++i)
                    components.push_back(c->GetProcessComponentName(i));
            }
            auto pAlternate = ColorSpace(PDF::CColorSpace::AsInterface(pAlternateSpace), nDepth + 1);
            auto pTint = Function(pTintTransform, nDepth + 1);
            auto pNewProcess = ColorSpace(pProcess, nDepth + 1);
            return BSE::CObjectPtr<DOC::IColorSpace>(
                m_target
                    .CreateNChannelColorSpace(names.data(), static_cast<int>(names.size()), pAlternate, pTint,
                                              pNewProcess, components.data(), static_cast<int>(components.size()))
                    .Get());
        }
        // Any other family, such as Pattern, has no copy here.
        default:
            return nullptr;
        }
    }

    // A shading needs a colour space, so it fails without one. The geometry and function depend on
    // the kind and are set at creation; background, bounding box and antialiasing are common to
    // all kinds and are set afterwards.
    BSE::CObjectPtr<DOC::IShading> MakeShading(PDFDOC::CShading* p) {
        auto pSpace = ColorSpace(p->GetColorSpace());
        if (!pSpace)
            return nullptr;
        BSE::CObjectPtr<DOC::IShading> pNew;
        if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p)) {
            BSE::CRect domain;
            f->GetDomain(domain);
            pNew = m_target.CreateFunctionBasedShading(pSpace, domain, f->GetMatrix(), Function(f->GetFunction())).Get();
        } else if (auto* g = dynamic_cast<DOC::IGradientShading*>(p)) {
            // The radii start at 0 because only a radial shading has them; an axial one goes
            // through the same call.
            double p0[2], p1[2], r0 = 0, r1 = 0, t0, t1;
            bool e0, e1;
            g->GetCoords(p0, p1);
            g->GetRadii(r0, r1);
            g->GetDomain(t0, t1);
            g->GetExtend(e0, e1);
            // Mind the order of the arguments: start point, both radii, both ends of the domain,
            // and only then the end point. The doubles would be swapped without any complaint from
            // the compiler.
            pNew = m_target.CreateGradientShading(g->GetShadingType(), pSpace, Function(g->GetFunction()), p0, r0, r1,
                                                  t0, t1, p1, e0, e1)
                       .Get();
        } else if (auto* m = dynamic_cast<DOC::IMeshShading*>(p)) {
            BSE::CObjectPtr<PDF::IByteStream> pData(m->GetStream());
            if (!pData)
                return nullptr;
            BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream());
            pCopy->CopyFrom(pData);
            pCopy->Reset();
            auto pFunction = Function(m->GetFunction());
            auto pMesh = m_target.CreateMeshShading(m->GetShadingType(), pSpace, m->GetBitsPerCoordinate(),
                                                    m->GetBitsPerComponent(), m->GetBitsPerFlag(), pCopy, pFunction,
                                                    m->GetVerticesPerRow());
            double xyMin[2], xyMax[2];
            DOC::CColorValue cMin, cMax;
            // Decode is no argument of the factory. It maps the packed integers of the mesh data
            // to coordinates and colours, so it must be carried over along with the data or the
            // same bits would mean other points.
            if (pMesh && m->GetDecode(xyMin, xyMax, cMin, cMax))
                pMesh->SetDecode(xyMin, xyMax, cMin, cMax);
            pNew = pMesh.Get();
        }
        if (!pNew)
            return nullptr;
        DOC::CColorValue background;
        // Background and bounding box are optional and are set only when the source has them, so
        // that the copy gains no entries of its own.
        if (p->GetBackground(background))
            pNew->SetBackground(background);
        BSE::CRect box;
        if (p->GetBBox(box))
            pNew->SetBBox(box);
        // False is the default in PDF, so only true needs to be written.
        if (p->GetAntiAlias())
            pNew->SetAntiAlias(true);
        return pNew;
    }

    PDFDOC::CDocument& m_source;
    PDFDOC::CDocument& m_target;
    BSE::IErrorContext* m_pContext;
    // From source object to its copy, with null for one that could not be made. The maps hold
    // references, so the copies stay alive while later pages are built from them.
    std::map<DOC::IFunction*, BSE::CObjectPtr<DOC::IFunction>> m_functions;
    std::map<PDF::CColorSpace*, BSE::CObjectPtr<DOC::IColorSpace>> m_spaces;
    std::map<PDFDOC::CShading*, BSE::CObjectPtr<DOC::IShading>> m_shadings;
};

// The PDF object behind a shading, for entry into a resource dictionary; null in gives null out,
// so a failed copy can be passed straight in. The overload for colour spaces does the same.
PDF::CObject* ObjectOf(DOC::IShading* p) {
    auto* pModel = p != nullptr ? PDFDOC::CShading::From(p) : nullptr;
    return pModel != nullptr ? pModel->GetPdfObject() : nullptr;
}

PDF::CObject* ObjectOf(DOC::IColorSpace* p) {
    auto* pSpace = p != nullptr ? dynamic_cast<PDF::CColorSpace*>(p) : nullptr;
    return pSpace != nullptr ? pSpace->GetObject() : nullptr;
}

int Remake(int argc, char** argv) {
    // The second argument must be the output file. Without the test for a dash, "remake IN -p
    // PASSWORD" would write to a file named -p.
    if (argc < 2 || argv[1][0] == '-')
        return 2;
    const char* szOut = argv[1];
    // The shared argument reader knows a single file name, so OUT is taken out first: "a.pdf b.pdf
    // -p x" is read as "a.pdf -p x".
    std::vector<char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    pdfcontent::SArgs args;
    if (!args.Read(static_cast<int>(rest.size()), rest.data()) || args.m_nPage != 0)
        return 2;
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pStream;
    BSE::CObjectPtr<PDFDOC::CDocument> pSource = Open(args.m_szFile, args.m_szPassword, log, pStream);
    if (!pSource)
        return 1;
    // Opened only after the source has opened, so a wrong password or an unreadable input leaves
    // an existing output file untouched.
    BSE::CObjectPtr<BSE::CFileStream> pOutput(new BSE::CFileStream(szOut, BSE::CFileStream::eWrite, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    BSE::CObjectPtr<PDFDOC::CDocument> pTarget = PDFDOC::CreateDocument(pOutput, &log.m_handler);
    if (!pTarget)
        return 1;
    pTarget->GetPlug()->SetParent(&log.m_handler);
    BSE::IErrorContext* pContext = &log.m_handler;
    // One remaker for all pages, so a shading or function used on several pages can be shared in
    // the new file as well.
    CRemaker remaker(*pSource, *pTarget, pContext);
    auto pPages = pSource->CreatePageExtractor(pContext);
    for (BSE::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        auto* pModelPage = dynamic_cast<PDFDOC::CPage*>(pPage.Get());
        BSE::CRect box;
        pPage->GetMediaBox(box);
        auto pNew = pTarget->CreatePage(box);
        BSE::CRect crop;
        // The crop box is copied only when the page has or inherits such an entry. Otherwise the
        // new page would get an explicit box where the old one relied on the default.
        PDF::CObjectPtr pOwnCrop = pModelPage->GetInheritedEntry("CropBox");
        if (!pOwnCrop.IsNull() && pPage->GetCropBox(crop))
            pNew->SetCropBox(crop);
        pNew->SetRotate(pPage->GetRotate());
        auto* pNewPage = dynamic_cast<PDFDOC::CPage*>(pNew.Get());
        PDF::CObject* pResources = pModelPage->GetResources(false)->Get();
        PDF::CObjectPtr pNewResources(new PDF::CDictionaryObject());
        // Hangs the empty dictionary into the resources and returns the same object to be filled
        // afterwards. A page without shadings thus still has an empty Shading dictionary.
        auto category = [&](const char* szCategory) {
            PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
            pNewResources->AddEntry(szCategory, pDict);
            return pDict;
        };
        PDF::CObjectPtr pShadings = category("Shading"), pPatterns = category("Pattern"),
                        pSpaces = category("ColorSpace");
        // The names are kept, because the page content is copied unchanged and refers to its
        // resources by name. A shading that cannot be remade gets no entry.
        ForEach(pResources, "Shading", [&](const char* szName, const PDF::CObjectPtr& p) {
            auto pShading = remaker.Shading(pSource->GetShading(p.Get(), pContext));
            if (PDF::CObject* pObject = ObjectOf(pShading))
                pShadings->AddEntry(szName, PDF::CObjectPtr(pObject));
        });
        ForEach(pResources, "Pattern", [&](const char* szName, const PDF::CObjectPtr& p) {
            auto pPattern = pSource->GetShadingPattern(p.Get(), pContext);
            if (!pPattern)
                return;
            auto pShading = remaker.Shading(PDFDOC::CShading::From(pPattern->GetShading()));
            if (!pShading)
                return;
            // The pattern is new, but its shading comes from the remaker and may be shared with
            // the Shading resources. The matrix belongs to the pattern and is carried separately.
            auto pNewPattern = pTarget->CreateShadingPattern(pShading, pPattern->GetMatrix());
            auto* pPatternModel = dynamic_cast<PDFDOC::CShadingPattern*>(pNewPattern.Get());
            if (pPatternModel != nullptr)
                pPatterns->AddEntry(szName, PDF::CObjectPtr(pPatternModel->GetPdfObject()));
        });
        ForEach(pResources, "ColorSpace", [&](const char* szName, const PDF::CObjectPtr& p) {
            BSE::CObjectPtr<PDF::CColorSpace> pSpace =
                pSource->PrepareColorSpace(PDF::CreateColorSpace(pSource.Get(), p.Get()), pContext);
            auto pCopy = remaker.ColorSpace(PDF::CColorSpace::AsInterface(pSpace));
            if (PDF::CObject* pObject = ObjectOf(pCopy))
                pSpaces->AddEntry(szName, PDF::CObjectPtr(pObject));
        });
        pNewPage->SetResources(pNewResources);
        BSE::CObjectPtr<PDF::IByteStream> pContent = pModelPage->GetContentStream();
        // A page without content stays without; the new page is still appended, so page count and
        // order match the source.
        if (pContent) {
            BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream());
            pCopy->CopyFrom(pContent);
            pCopy->Reset();
            pNewPage->SetContent(pCopy);
        }
        // The page is appended once its boxes, resources and content are in place.
        pNew->AppendToDocument();
    }
    // Two separate variables, so that Close runs even when Save has failed; joined in one
    // condition, a failed Save would skip it. Success needs both.
    const bool bSaved = pTarget->Save();
    const bool bClosed = pTarget->Close();
    // Both documents are cut off from the log, which is a local of this function, before they are
    // released.
    pTarget->GetPlug()->SetParent(nullptr);
    pSource->GetPlug()->SetParent(nullptr);
    return bSaved && bClosed ? 0 : 1;
}

// Objects at namespace scope, so the commands are registered while the program starts, before main
// runs. The handlers get their arguments from the file name on, without the command word.
pdfcontent::SRegister g_info("info", "FILE [-p PASSWORD]", Info);
pdfcontent::SRegister g_remake("remake", "IN OUT [-p PASSWORD]", Remake);

} // namespace
