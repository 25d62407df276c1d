// The HEIF codec over libheif, loaded when the first HEIF file is opened.
#include "images/codecs/codecheif.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "base/trace.h"

namespace PDF {

namespace {
// Opens a HEIF stream by giving libheif a callback reader, decodes the primary image at once and
// keeps the decoded plane in memory, from which rows are copied on demand. DoOpen fetches the
// function table through Heif(), builds an SState that owns the libheif objects and moves it into
// m_pState only after its checks have passed; on an early return the local SState releases what
// was created so far. m_pSamples points into the image SState owns, so the two are set and dropped
// together.
const char kComponent[] = "HEIF Codec";

// The libheif entry points the codec calls, resolved once per process. The library stays
// loaded until the process ends.
struct SHeifApi {
    // decltype only takes the type and does not reference the function, so the program gains no
    // link dependency on libheif, while calls are still checked against the header's signatures.
    decltype(&::heif_context_alloc) context_alloc = nullptr;
    decltype(&::heif_context_free) context_free = nullptr;
    decltype(&::heif_context_read_from_reader) context_read_from_reader = nullptr;
    decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
    decltype(&::heif_image_handle_release) image_handle_release = nullptr;
    decltype(&::heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&::heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&::heif_decode_image) decode_image = nullptr;
    decltype(&::heif_image_release) image_release = nullptr;
    decltype(&::heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
    decltype(&::heif_image_get_width) image_get_width = nullptr;
    decltype(&::heif_image_get_height) image_get_height = nullptr;
    decltype(&::heif_image_get_bits_per_pixel) image_get_bits_per_pixel = nullptr;
    std::string error; // why loading failed; empty when every entry point is there
};

template <typename F>
bool Resolve(void* pLibrary, const char* szName, F& f) {
    f = reinterpret_cast<F>(dlsym(pLibrary, szName));
    return f != nullptr;
}

SHeifApi LoadHeif() {
    SHeifApi api;
    void* pLibrary = nullptr;
    // RTLD_NOW makes a library with unresolvable symbols fail here and not in the middle of a
    // decode; RTLD_LOCAL keeps its symbols out of the global lookup.
    for (const char* szName : {"libheif.so.1", "libheif.so"})
        if ((pLibrary = dlopen(szName, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            break;
    if (pLibrary == nullptr) {
        // dlerror describes the latest failure, so when both attempts fail the text is about the
        // second name.
        const char* szError = dlerror();
        api.error = szError ? szError : "libheif cannot be loaded";
        return api;
    }
    // The chain stops at the first name not found and leaves the later pointers null, so callers
    // must look at error before calling through the table.
    const bool bAll = Resolve(pLibrary, "heif_context_alloc", api.context_alloc) &&
                      Resolve(pLibrary, "heif_context_free", api.context_free) &&
                      Resolve(pLibrary, "heif_context_read_from_reader", api.context_read_from_reader) &&
                      Resolve(pLibrary, "heif_context_get_primary_image_handle", api.context_get_primary_image_handle) &&
                      Resolve(pLibrary, "heif_image_handle_release", api.image_handle_release) &&
                      Resolve(pLibrary, "heif_image_handle_get_width", api.image_handle_get_width) &&
                      Resolve(pLibrary, "heif_image_handle_get_height", api.image_handle_get_height) &&
                      Resolve(pLibrary, "heif_decode_image", api.decode_image) &&
                      Resolve(pLibrary, "heif_image_release", api.image_release) &&
                      Resolve(pLibrary, "heif_image_get_plane_readonly", api.image_get_plane_readonly) &&
                      Resolve(pLibrary, "heif_image_get_width", api.image_get_width) &&
                      Resolve(pLibrary, "heif_image_get_height", api.image_get_height) &&
                      Resolve(pLibrary, "heif_image_get_bits_per_pixel", api.image_get_bits_per_pixel);
    if (!bAll)
        api.error = "libheif lacks an entry point the codec needs";
    return api;
}

// The local static is initialised once, even when several threads arrive together. A failed load
// is kept too: installing libheif later has no effect until the process is restarted.
const SHeifApi& Heif() {
    static const SHeifApi api = LoadHeif();
    return api;
}

// libheif's reader table over a Reader.
const heif_reader kReaderTable = {
    1,
    [](void* p) -> int64_t { return static_cast<Reader*>(p)->get_position(); },
    [](void* pData, size_t nSize, void* p) { return static_cast<Reader*>(p)->read(pData, nSize); },
    [](int64_t nPosition, void* p) { return static_cast<Reader*>(p)->seek(nPosition); },
    [](int64_t nTargetSize, void* p) { return static_cast<Reader*>(p)->wait_for_file_size(nTargetSize); },
};

void TraceError(int nCode, const char* szMessage) {
    BSE_TRACE("E", kComponent, "Unable to open image, error %d: %s", nCode, szMessage ? szMessage : "");
}
} // namespace

Reader::Reader(BSE::IBasicStream<unsigned char>* pStream) : m_pStream(pStream) {
    if (m_pStream)
        m_pStream->Reset();
}

Reader::~Reader() = default;

int64_t Reader::get_position() const {
    return m_pStream ? m_pStream->Tell() : 0;
}

int Reader::read(void* pData, size_t nSize) {
    if (nSize == 0)
        return 0;
    if (!m_pStream || pData == nullptr)
        return 1;
    return m_pStream->ReadAll(static_cast<unsigned char*>(pData), nSize) == nSize ? 0 : 1;
}

int Reader::seek(int64_t nPosition) {
    if (m_pStream)
        m_pStream->Seek(nPosition);
    return 0;
}

// Answers at once from the stream's length without waiting. With 1000 bytes, a target of 1000 is
// reached and 1001 is beyond the end.
heif_reader_grow_status Reader::wait_for_file_size(int64_t nTargetSize) {
    if (!m_pStream)
        return nTargetSize > 0 ? heif_reader_grow_status_size_beyond_eof : heif_reader_grow_status_size_reached;
    const int64_t nLength = m_pStream->GetLength();
    return nLength < 0 || nTargetSize > nLength ? heif_reader_grow_status_size_beyond_eof
                                                : heif_reader_grow_status_size_reached;
}

// The libheif objects of the open file, released in reverse order: the image, the handle,
// the context, the reader.
struct CCodecHEIF::SState {
    // As a member it is destroyed after the destructor's body, so the context is freed while its
    // reader still exists.
    std::unique_ptr<Reader> pReader;
    heif_context* pContext = nullptr;
    heif_image_handle* pHandle = nullptr;
    heif_image* pImage = nullptr;

    SState() = default;
    SState(const SState&) = delete;
    SState& operator=(const SState&) = delete;
    // Null pointers are skipped, so a state can be dropped at any stage of DoOpen. DoOpen creates
    // one only after the table has loaded completely, so the functions called here are set.
    ~SState() {
        const SHeifApi& api = Heif();
        if (pImage)
            api.image_release(pImage);
        if (pHandle)
            api.image_handle_release(pHandle);
        if (pContext)
            api.context_free(pContext);
    }
};

CCodecHEIF::CCodecHEIF(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecHEIF::~CCodecHEIF() {
    DoClose();
}

bool CCodecHEIF::Probe(BSE::CBufferedInputStream* pStream) {
    if (!pStream->Reset())
        return false;
    char b[11] = {};
    const size_t n = pStream->ReadAll(reinterpret_cast<unsigned char*>(b), 10);
    // The file starts with a four-byte box size that usually holds zeros, at which strstr would
    // stop. Bytes 00 00 00 18 followed by ftyph become four blanks and ftyph, which matches.
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(b[i]) < 32 || static_cast<unsigned char>(b[i]) > 127)
            b[i] = ' ';
    b[9] = 0;
    b[n < 9 ? n : 9] = 0;
    return std::strstr(b, "ftyp") != nullptr;
}

bool CCodecHEIF::DoOpen(BSE::CBufferedInputStream* pStream) {
    DoClose();
    const SHeifApi& api = Heif();
    if (!api.error.empty()) {
        TraceError(heif_error_Unsupported_feature, api.error.c_str());
        return false;
    }
    auto pState = std::make_unique<SState>();
    pState->pReader = std::make_unique<Reader>(pStream);
    pState->pContext = api.context_alloc();
    if (pState->pContext == nullptr) {
        TraceError(heif_error_Memory_allocation_error, "no context");
        return false;
    }
    heif_error e = api.context_read_from_reader(pState->pContext, &kReaderTable, pState->pReader.get(), nullptr);
    // The handle is requested only after a successful parse, so e still holds the first error for
    // the trace.
    if (e.code == heif_error_Ok)
        e = api.context_get_primary_image_handle(pState->pContext, &pState->pHandle);
    if (e.code != heif_error_Ok) {
        TraceError(e.code, e.message);
        return false;
    }
    if (pState->pHandle == nullptr)
        return false;
    // The size is known before anything is decoded.
    const int64_t w0 = api.image_handle_get_width(pState->pHandle), h0 = api.image_handle_get_height(pState->pHandle);
    // Three bytes per pixel match the layout requested below; the product is formed in 64 bits and
    // cannot overflow.
    if (!CheckImageSize(w0, h0, w0 * 3))
        return false;
    e = api.decode_image(pState->pHandle, &pState->pImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (e.code != heif_error_Ok || pState->pImage == nullptr) {
        TraceError(e.code, e.message);
        return false;
    }
    int nStride = 0;
    const uint8_t* pPlane = api.image_get_plane_readonly(pState->pImage, heif_channel_interleaved, &nStride);
    const int w = api.image_get_width(pState->pImage, heif_channel_interleaved);
    const int h = api.image_get_height(pState->pImage, heif_channel_interleaved);
    const int nBits = api.image_get_bits_per_pixel(pState->pImage, heif_channel_interleaved);
    // Stops zero and negative results before the casts to size_t, which would turn a negative
    // number into a huge one.
    if (pPlane == nullptr || w <= 0 || h <= 0 || nBits < 3 || nStride <= 0)
        return false;
    // nBits covers a whole pixel: 24 means 8 bits per component, and a width of 100 then gives 300
    // bytes per row.
    const size_t nRowBytes = (static_cast<size_t>(w) * 3 * static_cast<size_t>(nBits / 3) + 7) / 8;
    // A row longer than the stride would make DoReadRow run past the plane on the last row. The
    // size is checked again because from here on the decoded image counts, not the handle's
    // figures.
    if (nRowBytes > static_cast<size_t>(nStride) || !CheckImageSize(w, h, static_cast<int64_t>(nRowBytes)))
        return false;
    m_iWidth = w;
    m_iHeight = h;
    m_iColorType = eCodecRGB;
    m_iComponents = 3;
    m_iBitsPerComponent = nBits / 3;
    // No resolution is taken from the file; every image reports 96.
    m_dResolutionX = m_dResolutionY = 96.0;
    m_iImageCount = 1;
    // Rows may be padded, so the step between rows and the bytes copied per row are kept apart.
    m_nRowStride = static_cast<size_t>(nStride);
    m_nRowBytes = nRowBytes;
    m_pSamples = pPlane;
    // Only ownership moves; the heif_image itself stays in place, so pPlane remains valid.
    m_pState = std::move(pState);
    return true;
}

// pBuffer must hold m_nRowBytes. Rows can be read in any order, since the whole image is in
// memory.
bool CCodecHEIF::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (m_pSamples == nullptr || iRow < 0 || iRow >= m_iHeight)
        return false;
    std::memcpy(pBuffer, m_pSamples + static_cast<size_t>(iRow) * m_nRowStride, m_nRowBytes);
    return true;
}

bool CCodecHEIF::DoClose() {
    // Cleared along with the image it points into; a null pointer makes DoReadRow refuse.
    m_pSamples = nullptr;
    m_pState.reset();
    return true;
}

} // namespace PDF
