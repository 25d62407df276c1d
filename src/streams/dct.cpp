/*
 * Decodes JPEG data to interleaved sample rows and encodes such rows to JPEG, both through
 * libjpeg, and reads orientation and resolution from Exif data. The decoder's Open reads the
 * header, ApplyHeader settles colour spaces, settings and limits, and DecodeMore hands out rows
 * while libjpeg pulls input through FillSource. The encoder gathers rows in OnWrite, passes them
 * on in WriteRow, and sends libjpeg's output on through FlushDestination; OnClose supplies missing
 * rows before finishing. Each filter keeps its libjpeg state in SState and is found again through
 * client_data. On a fatal error the callback stores the message text and jumps to the latest
 * setjmp, where it is reported.
 */
#include "streams/dct.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/trace.h"
#include "base/limits.h"

// libjpeg's headers need the standard types declared before them.
#include <jpeglib.h>
#include <jerror.h>

// Every call into libjpeg that can fail runs after a setjmp in the calling
// function: libjpeg's error exit jumps back there. Between the setjmp and the
// libjpeg call no object with a destructor is alive, and the callbacks that
// libjpeg calls leave no such object alive when they return or jump.

namespace BSE {

namespace {

const char kComponent[] = "DCT";

// More scans than this (a progressive file made to take very long) end the data.
constexpr int kMaxScans = 1000;

// The size of the input and output windows handed to libjpeg.
constexpr std::size_t kWindowSize = 4096;

const JOCTET kFakeEOI[2] = {0xFF, JPEG_EOI};

// Warnings that do not mean damaged data; reported only with the strict flag.
bool IsBenignWarning(int code) {
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

std::int32_t ColorSpaceCode(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_GRAYSCALE:
        return eDCTGray;
    case JCS_RGB:
        return eDCTRGB;
    case JCS_YCbCr:
        return eDCTYCbCr;
    case JCS_CMYK:
        return eDCTCMYK;
    case JCS_YCCK:
        return eDCTYCCK;
    default:
        return eDCTUnknown;
    }
}

// The text is built from the code and parameters last stored in cinfo->err, so it must be fetched
// before another message replaces them. libjpeg requires a buffer of JMSG_LENGTH_MAX characters.
std::string FormatMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    text[0] = 0;
    (*cinfo->err->format_message)(cinfo, text);
    return text;
}

// Exif (TIFF) field readers over a bounded buffer.
struct SExifReader {
    // Points to the TIFF header, six bytes into the Exif segment, because offsets inside the data
    // count from there.
    const unsigned char* p;
    std::size_t size;
    bool little;

    // Written as a subtraction so that a huge offset cannot wrap around. With size 100, 8 bytes at
    // 96 are refused because only 4 remain.
    bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    // Does no bounds check; the caller must have made sure that the bytes are there. The bytes 12
    // 01 (hexadecimal) read as 0x0112 when little is set and as 0x1201 otherwise.
    unsigned U16(std::size_t at) const {
        return little ? unsigned(p[at]) | unsigned(p[at + 1]) << 8 : unsigned(p[at]) << 8 | unsigned(p[at + 1]);
    }
    std::uint32_t U32(std::size_t at) const {
        return little ? std::uint32_t(U16(at)) | std::uint32_t(U16(at + 2)) << 16
                      : std::uint32_t(U16(at)) << 16 | std::uint32_t(U16(at + 2));
    }
    // A RATIONAL at the offset; 0 when it cannot be read.
    double Rational(std::uint32_t offset) const {
        if (!Has(offset, 8))
            return 0;
        const std::uint32_t num = U32(offset);
        const std::uint32_t den = U32(offset + 4);
        // A zero denominator gives 0, which ReadExif treats like a missing resolution.
        return den ? double(num) / double(den) : 0;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The Exif reader

bool ReadExif(const unsigned char* data, std::size_t size, SExifInfo& info) {
    static const unsigned char kSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The signature plus the 8-byte TIFF header: this minimum is what lets the reads at offsets 0
    // to 7 below go without a Has check.
    if (data == nullptr || size < 6 + 8 || std::memcmp(data, kSignature, 6) != 0)
        return false;
    SExifReader r{data + 6, size - 6, false};
    if (r.p[0] == 'I' && r.p[1] == 'I')
        r.little = true;
    else if (!(r.p[0] == 'M' && r.p[1] == 'M'))
        return false;
    if (r.U16(2) != 42)
        return false;
    const std::uint32_t ifd = r.U32(4);
    if (!r.Has(ifd, 2))
        return false;
    // Never more entries than the segment can hold.
    const std::size_t count = std::min<std::size_t>(r.U16(ifd), (r.size - ifd - 2) / 12);
    double x = 0, y = 0;
    unsigned unit = 2; // inches unless the segment says otherwise
    // An entry has 12 bytes: tag (2), type (2), count (4) and value (4). The bound on count keeps
    // every entry inside the segment, so its fields are read unchecked: with size 40 and the
    // directory at 8, (40 - 8 - 2) / 12 allows 2 entries.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        const unsigned tag = r.U16(e);
        const unsigned type = r.U16(e + 2);
        const std::uint32_t n = r.U32(e + 4);
        if (n < 1)
            continue;
        if (type == 3 && (tag == 0x0112 || tag == 0x0128)) { // SHORT
            // A single SHORT stands in the first two bytes of the value field in either byte
            // order, so it is read with U16, not U32.
            const unsigned v = r.U16(e + 8);
            if (tag == 0x0112 && v >= 1 && v <= 8)
                info.iOrientation = static_cast<int>(v);
            else if (tag == 0x0128)
                unit = v;
        } else if (type == 5 && (tag == 0x011A || tag == 0x011B)) { // RATIONAL
            // Eight bytes do not fit the value field, which holds their offset instead. The offset
            // comes from the data, and Rational checks it.
            const double v = r.Rational(r.U32(e + 8));
            (tag == 0x011A ? x : y) = v;
        }
    }
    // Unit 3 is per centimetre: 100 becomes 254 per inch. Another unit gives factor 0, and the
    // resolution is left unset.
    const double factor = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    if (factor > 0 && x > 0 && y > 0 && x < 1e7 && y < 1e7) {
        info.dXResolution = x * factor;
        info.dYResolution = y * factor;
    }
    // True means that the header was readable, not that a field was found; fields without a usable
    // entry keep the caller's values.
    return true;
}

// ---------------------------------------------------------------------------
// CDCTDecodeFilter

struct CDCTDecodeFilter::SState {
    struct SError {
        // Must stay the first member: libjpeg knows just this part, and the error exit casts its
        // address back to SError to reach jump.
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct cinfo;
    SError err;
    jpeg_source_mgr src;
    jpeg_progress_mgr progress;
    // Set once jpeg_create_decompress has returned; Close destroys the libjpeg object only then.
    bool created = false;
    // The message of the last fatal error, kept here because it must outlive the jump out of
    // libjpeg.
    std::string error;
};

namespace {

CDCTDecodeFilter* Decoder(j_common_ptr cinfo) {
    return static_cast<CDCTDecodeFilter*>(cinfo->client_data);
}

// libjpeg does not expect its error exit to return. The text is stored first, since the code after
// the setjmp reports it from m_pState.
void DecoderErrorExit(j_common_ptr cinfo) {
    Decoder(cinfo)->OnFatal();
    std::longjmp(reinterpret_cast<CDCTDecodeFilter::SState::SError*>(cinfo->err)->jump, 1);
}

void DecoderEmitMessage(j_common_ptr cinfo, int level) {
    Decoder(cinfo)->OnMessage(level);
}

// Replaces libjpeg's own output routine, which would print to stderr.
void NoOutput(j_common_ptr) {}

// Nothing to prepare: Open sets an empty window, so the first byte libjpeg wants leads to
// FillInputBuffer.
void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    const unsigned char* data = nullptr;
    const std::size_t n = Decoder(reinterpret_cast<j_common_ptr>(cinfo))->FillSource(data);
    if (n == 0) {
        // The data ended without an end marker: libjpeg finishes what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // The window must hold at least one byte on return of TRUE. The marker is static because
        // libjpeg reads it after this function has returned.
        cinfo->src->next_input_byte = kFakeEOI;
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    cinfo->src->next_input_byte = data;
    cinfo->src->bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    // Skips across window ends: with 100 bytes at hand and windows of 100, skipping 250 uses up
    // two windows and moves 50 into the third. Past the end of the data each refill supplies the
    // two marker bytes, so the loop still comes to an end.
    while (static_cast<std::size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// libjpeg calls this while it works, also during the long pass over the scans in
// jpeg_start_decompress. Too many scans leave by the same jump as a libjpeg error, with the text
// set beforehand.
void DecoderProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        Decoder(cinfo)->OnTooManyScans();
        std::longjmp(reinterpret_cast<CDCTDecodeFilter::SState::SError*>(cinfo->err)->jump, 1);
    }
}

} // namespace

// params goes both ways: its values steer the decoding, and the header's values are written back
// to it. m_nImageBytes is taken from the caller's size before Open replaces it: 100 x 50 with 0
// components counts as 5000 bytes.
CDCTDecodeFilter::CDCTDecodeFilter(IBasicStream<unsigned char>* inner, CDCTParameters& params,
                                   IErrorContext* errorContext, IBasicStream<unsigned char>* tables)
    : CBufferedDecodeFilter(inner, errorContext), m_params(params), m_pTables(tables),
      m_nImageBytes(params.m_iWidth > 0 && params.m_iHeight > 0
                        ? std::int64_t(params.m_iWidth) * params.m_iHeight * std::max(params.m_iComponents, 1)
                        : 0) {
    // Needed before Open, which already reads the header through FillSource.
    m_source.resize(kWindowSize);
    if (m_pInput)
        m_bValid = Open();
    params = m_params;
}

CDCTDecodeFilter::~CDCTDecodeFilter() {
    Close();
}

bool CDCTDecodeFilter::IsValid() const {
    return m_bValid && CBufferedDecodeFilter::IsValid();
}

// Frees the error text along with the libjpeg state, so Failed has to be called first. Calling it
// again does nothing.
void CDCTDecodeFilter::Close() {
    if (m_pState && m_pState->created)
        jpeg_destroy_decompress(&m_pState->cinfo);
    m_pState.reset();
}

void CDCTDecodeFilter::OnFatal() {
    if (m_pState)
        m_pState->error = FormatMessage(reinterpret_cast<j_common_ptr>(&m_pState->cinfo));
}

void CDCTDecodeFilter::OnTooManyScans() {
    if (m_pState)
        m_pState->error = "More than 1000 scans in the JPEG data";
}

void CDCTDecodeFilter::OnMessage(int level) {
    if (level >= 0 || !m_pState)
        return; // trace messages
    const int code = m_pState->err.pub.msg_code;
    // libjpeg's own emit_message would count the warning; as it is replaced, the count is kept
    // here.
    m_pState->err.pub.num_warnings++;
    if (!m_params.m_bStrict && IsBenignWarning(code))
        return;
    // Each warning code is reported once per Open, so damage that repeats in every block does not
    // flood the error context.
    if (std::find(m_reported.begin(), m_reported.end(), code) != m_reported.end())
        return;
    m_reported.push_back(code);
    const std::string text = FormatMessage(reinterpret_cast<j_common_ptr>(&m_pState->cinfo));
    BSE_TRACE("D", kComponent, "%s", text.c_str());
    ReportError(GetErrorContext(), new CError(kDCTWarning, "msg", text.c_str()));
}

std::size_t CDCTDecodeFilter::FillSource(const unsigned char*& data) {
    data = m_source.data();
    if (m_pSource == nullptr)
        return 0;
    if (m_pInput && m_pSource == static_cast<IBasicStream<unsigned char>*>(m_pInput.Get())) {
        // The buffered input's window, refilled by one read of the inner stream: the decoder
        // takes no byte past what the inner stream hands out at once (data embedded in other
        // data, such as an inline image, is not read beyond its end).
        CBufferedInputStream& in = *m_pInput;
        // Bytes already in the window are used up before a refill.
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill())
            return 0;
        data = in.m_pCur;
        const std::size_t n = static_cast<std::size_t>(in.m_pBuffer + in.m_nLength - in.m_pCur);
        // Marks the whole window as taken. libjpeg reads it in place, without a copy, so m_pInput
        // must not be refilled until libjpeg asks for more.
        in.m_pCur += n;
        return n;
    }
    // Reached for the tables stream, which is read through m_source.
    return m_pSource->Read(m_source.data(), m_source.size());
}

// With endData the error goes through ReportDecodeError, as DecodeMore needs for a failure among
// the rows; without it, it goes to the error context alone, as for a header that makes the filter
// invalid. Call it before Close, which discards the text.
void CDCTDecodeFilter::Failed(std::uint32_t code, bool endData) {
    CError* error = new CError(code);
    if (code == kDCTError && m_pState)
        error->Add("msg", m_pState->error.c_str());
    if (endData)
        ReportDecodeError(error);
    else
        ReportError(GetErrorContext(), error);
}

// Builds the decoder anew, for the constructor and for each reset. It rewinds the tables stream
// but not m_pInput, which must already stand at the start of the JPEG data.
bool CDCTDecodeFilter::Open() {
    Close();
    m_reported.clear();
    m_bFinished = false;
    m_pState = std::make_unique<SState>();
    SState* s = m_pState.get();
    j_decompress_ptr cinfo = &s->cinfo;
    // Has to come before jpeg_create_decompress, which may itself report an error. jpeg_std_error
    // fills in the default routines, so the replacements follow it.
    cinfo->err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = DecoderErrorExit;
    s->err.pub.emit_message = DecoderEmitMessage;
    s->err.pub.output_message = NoOutput;

    // Catches errors from the libjpeg calls below, those in ApplyHeader included. A local changed
    // after the setjmp would have no reliable value here; s and cinfo are set before it.
    if (setjmp(s->err.jump)) {
        // The header cannot be read: the filter is not valid.
        Failed(kDCTError, false);
        Close();
        return false;
    }
    jpeg_create_decompress(cinfo);
    s->created = true;
    cinfo->client_data = this;
    const std::int64_t memory = GetLimit(ELimit::DecoderMemory);
    cinfo->mem->max_memory_to_use = static_cast<long>(std::max<std::int64_t>(memory, 1));

    s->src.init_source = InitSource;
    s->src.fill_input_buffer = FillInputBuffer;
    s->src.skip_input_data = SkipInputData;
    s->src.resync_to_restart = jpeg_resync_to_restart;
    s->src.term_source = TermSource;
    s->src.next_input_byte = nullptr;
    s->src.bytes_in_buffer = 0;
    cinfo->src = &s->src;
    s->progress.progress_monitor = DecoderProgress;
    cinfo->progress = &s->progress;
    // Must precede jpeg_read_header: libjpeg drops APP1 segments it was not told to keep, and
    // ApplyHeader would find no Exif data in marker_list.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);

    if (m_pTables) {
        // Abbreviated data: the tables come first, from their own stream.
        m_pTables->Reset();
        m_pSource = m_pTables.Get();
        // FALSE accepts a stream that holds tables but no image. If an image header turns up, the
        // abort drops that image while libjpeg keeps the tables.
        if (jpeg_read_header(cinfo, FALSE) == JPEG_HEADER_OK)
            jpeg_abort_decompress(cinfo);
        // Drops what is left of the tables stream, so that the next byte comes from m_pInput.
        s->src.next_input_byte = nullptr;
        s->src.bytes_in_buffer = 0;
    }
    m_pSource = m_pInput.Get();
    // TRUE makes data without an image an error, which jumps to the setjmp above.
    jpeg_read_header(cinfo, TRUE);

    // Belongs between reading the header and starting: the colour spaces are known by now and can
    // still be changed, and the large buffers are not yet allocated.
    if (!ApplyHeader()) {
        Close();
        return false;
    }
    jpeg_start_decompress(cinfo);
    // output_width and output_components are settled by jpeg_start_decompress. At 100 pixels of 3
    // components a row has 300 bytes.
    m_nRowBytes = static_cast<std::size_t>(cinfo->output_width) * static_cast<std::size_t>(cinfo->output_components);
    return m_nRowBytes > 0;
}

bool CDCTDecodeFilter::ApplyHeader() {
    j_decompress_ptr cinfo = &m_pState->cinfo;
    const int components = cinfo->num_components;
    // The colour space of the data: an Adobe segment decides (libjpeg's guess
    // follows it); otherwise the settings' transform unless it is automatic.
    if (components == 3) {
        // For three components without an Adobe segment, 0 means RGB as stored, a positive value
        // means YCbCr, and a negative one keeps libjpeg's guess. The output is RGB in each case.
        if (!cinfo->saw_Adobe_marker && m_params.m_iColorTransform == 0)
            cinfo->jpeg_color_space = JCS_RGB;
        else if (!cinfo->saw_Adobe_marker && m_params.m_iColorTransform > 0)
            cinfo->jpeg_color_space = JCS_YCbCr;
        cinfo->out_color_space = JCS_RGB;
    } else if (components == 4) {
        if (!cinfo->saw_Adobe_marker && m_params.m_iColorTransform == 0)
            cinfo->jpeg_color_space = JCS_CMYK;
        else if (!cinfo->saw_Adobe_marker && m_params.m_iColorTransform > 0)
            cinfo->jpeg_color_space = JCS_YCCK;
        // YCCK is converted to CMYK, and CMYK passes through unchanged.
        cinfo->out_color_space = JCS_CMYK;
    } else if (components == 1) {
        cinfo->jpeg_color_space = JCS_GRAYSCALE;
        cinfo->out_color_space = JCS_GRAYSCALE;
    } else {
        // Two components, or more than four, are handed out as stored.
        cinfo->jpeg_color_space = JCS_UNKNOWN;
        cinfo->out_color_space = JCS_UNKNOWN;
    }
    // libjpeg converts an unknown space to nothing but itself; another output space would make
    // jpeg_start_decompress fail.
    if (cinfo->jpeg_color_space == JCS_UNKNOWN)
        cinfo->out_color_space = JCS_UNKNOWN;

    m_params.m_iWidth = static_cast<std::int32_t>(cinfo->image_width);
    m_params.m_iHeight = static_cast<std::int32_t>(cinfo->image_height);
    m_params.m_iComponents = components;
    m_params.m_iColorSpace = ColorSpaceCode(cinfo->jpeg_color_space);
    // Now tells what was done, not what was asked: 1 if libjpeg undoes a YCbCr or YCCK transform,
    // else 0.
    m_params.m_iColorTransform =
        (cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB) ||
                (cinfo->jpeg_color_space == JCS_YCCK && cinfo->out_color_space == JCS_CMYK)
            ? 1
            : 0;

    // Resolution: the JFIF density when it has a unit, else the Exif resolution.
    m_params.m_dXResolution = 0;
    m_params.m_dYResolution = 0;
    m_params.m_iOrientation = 1;
    if (cinfo->saw_JFIF_marker && (cinfo->density_unit == 1 || cinfo->density_unit == 2) &&
        cinfo->X_density > 0 && cinfo->Y_density > 0) {
        // Density unit 2 is per centimetre, so 100 becomes 254 per inch.
        const double factor = cinfo->density_unit == 2 ? 2.54 : 1.0;
        m_params.m_dXResolution = cinfo->X_density * factor;
        m_params.m_dYResolution = cinfo->Y_density * factor;
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        SExifInfo exif;
        if (m->marker != JPEG_APP0 + 1 || !ReadExif(m->data, m->data_length, exif))
            continue;
        if (exif.iOrientation)
            m_params.m_iOrientation = exif.iOrientation;
        // The JFIF density set above has priority; Exif fills in only where there was none.
        if (m_params.m_dXResolution <= 0 && exif.dXResolution > 0) {
            m_params.m_dXResolution = exif.dXResolution;
            m_params.m_dYResolution = exif.dYResolution;
        }
        // The first readable Exif segment decides, and later ones are ignored.
        break;
    }

    // Limits: the image size, and the coefficient buffer that data in several
    // scans (progressive data) need for the whole image.
    const std::int64_t width = cinfo->image_width;
    // 64-bit values keep the product exact: 65535 x 65535 is 4294836225, too much for a signed
    // 32-bit integer.
    const std::int64_t height = cinfo->image_height;
    bool refused = width > GetLimit(ELimit::ImageWidth) || height > GetLimit(ELimit::ImageHeight) ||
                   width * height > GetLimit(ELimit::ImagePixels);
    if (!refused && (cinfo->progressive_mode || jpeg_has_multiple_scans(cinfo))) {
        std::int64_t coefficients = 0;
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info& comp = cinfo->comp_info[c];
            // Adding the sampling factor allows for libjpeg's rounding up to whole groups of
            // blocks. A gray image of 1000 x 1000 pixels has 125 x 125 blocks and counts as 126 x
            // 126 x 64 = 1016064 coefficients, each the size of a JCOEF.
            coefficients += std::int64_t(comp.width_in_blocks + comp.h_samp_factor) *
                            std::int64_t(comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE2;
        }
        // Bounded by the image's size where its dictionary gives one: a frame far larger than
        // the image is damage (one changed byte of a small file claiming gigapixels).
        refused = coefficients * std::int64_t(sizeof(JCOEF)) > GetImageDecoderMemory(m_nImageBytes);
    }
    if (refused) {
        BSE_TRACE("D", kComponent, "JPEG image of %d x %d refused", static_cast<int>(width),
                  static_cast<int>(height));
        Failed(kLimitExceededCode, false);
        return false;
    }
    return true;
}

bool CDCTDecodeFilter::OnReset() {
    m_bValid = Open();
    return m_bValid;
}

bool CDCTDecodeFilter::DecodeMore() {
    if (!m_bValid || m_bFinished || !m_pState)
        return false;
    SState* s = m_pState.get();
    j_decompress_ptr cinfo = &s->cinfo;
    // The rows are all out. Finishing reads on to the end marker and can still fail, so it has its
    // own setjmp.
    if (cinfo->output_scanline >= cinfo->output_height) {
        if (setjmp(s->err.jump)) {
            m_bFinished = true;
            Failed(kDCTError, true);
            Close();
            return false;
        }
        jpeg_finish_decompress(cinfo);
        m_bFinished = true;
        return false;
    }
    // About 64 KiB of rows at a time.
    JSAMPROW rows[64];
    // The row count is kept between 1 and 64: rows of 300 bytes give 64, rows of 3000 give 21, and
    // rows of 100000 give 1. The division needs m_nRowBytes above 0, which Open demands for a
    // valid filter.
    const JDIMENSION wanted = static_cast<JDIMENSION>(
        std::clamp<std::size_t>(65536 / m_nRowBytes, 1, sizeof rows / sizeof rows[0]));
    const JDIMENSION count = std::min<JDIMENSION>(wanted, cinfo->output_height - cinfo->output_scanline);
    unsigned char* out = ReserveOutput(m_nRowBytes * count);
    for (JDIMENSION i = 0; i < count; ++i)
        rows[i] = out + m_nRowBytes * i;
    // Set again on each call, because the jump buffer from Open is dead once Open has returned.
    if (setjmp(s->err.jump)) {
        m_bFinished = true;
        Failed(kDCTError, true);
        Close();
        return false;
    }
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
    // libjpeg may return fewer rows than asked for, so just the rows it filled are committed.
    CommitOutput(m_nRowBytes * got);
    return got > 0;
}

// ---------------------------------------------------------------------------
// CDCTEncodeFilter

struct CDCTEncodeFilter::SState {
    struct SError {
        // First member for the same reason as in the decoder: the error exit casts the address of
        // pub back to SError.
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };
    jpeg_compress_struct cinfo;
    SError err;
    jpeg_destination_mgr dest;
    bool created = false;
    std::string error;
};

namespace {

CDCTEncodeFilter* Encoder(j_common_ptr cinfo) {
    return static_cast<CDCTEncodeFilter*>(cinfo->client_data);
}

void EncoderErrorExit(j_common_ptr cinfo) {
    Encoder(cinfo)->OnFatal();
    std::longjmp(reinterpret_cast<CDCTEncodeFilter::SState::SError*>(cinfo->err)->jump, 1);
}

void EncoderEmitMessage(j_common_ptr cinfo, int level) {
    Encoder(cinfo)->OnMessage(level);
}

void InitDestination(j_compress_ptr) {}

// libjpeg calls this when the window is full and expects the whole window to be written, whatever
// free_in_buffer says. ERREXIT does not return; it ends in EncoderErrorExit.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    if (!Encoder(reinterpret_cast<j_common_ptr>(cinfo))->FlushDestination(kWindowSize))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    return TRUE;
}

// Writes the used part of the last window: with 4000 of 4096 bytes free, 96 go out.
void TermDestination(j_compress_ptr cinfo) {
    if (!Encoder(reinterpret_cast<j_common_ptr>(cinfo))->FlushDestination(kWindowSize - cinfo->dest->free_in_buffer))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

} // namespace

CDCTEncodeFilter::CDCTEncodeFilter(IBasicStream<unsigned char>* output, const CDCTParameters& params,
                                   IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext), m_params(params) {
    if (CBufferedEncodeFilter::IsValid())
        m_bStarted = Start();
}

CDCTEncodeFilter::~CDCTEncodeFilter() {
    // Comes first because closing may still write rows and finish the data, which needs the
    // libjpeg object destroyed below.
    Close();
    if (m_pState && m_pState->created)
        jpeg_destroy_compress(&m_pState->cinfo);
}

bool CDCTEncodeFilter::IsValid() const {
    return CBufferedEncodeFilter::IsValid() && m_bStarted && !m_bFailed;
}

void CDCTEncodeFilter::OnFatal() {
    if (m_pState)
        m_pState->error = FormatMessage(reinterpret_cast<j_common_ptr>(&m_pState->cinfo));
}

void CDCTEncodeFilter::OnMessage(int level) {
    if (level >= 0 || !m_pState)
        return;
    const std::string text = FormatMessage(reinterpret_cast<j_common_ptr>(&m_pState->cinfo));
    ReportError(GetErrorContext(), new CError(kDCTWarning, "msg", text.c_str()));
}

// Writes the first n bytes of m_dest and makes the whole window free again, also when the write
// failed; libjpeg continues at its start.
bool CDCTEncodeFilter::FlushDestination(std::size_t n) {
    const bool ok = n == 0 || m_pOutput->WriteAll(m_dest.data(), n);
    m_pState->dest.next_output_byte = m_dest.data();
    m_pState->dest.free_in_buffer = m_dest.size();
    return ok;
}

bool CDCTEncodeFilter::Start() {
    // The input colour space and the component count it needs.
    J_COLOR_SPACE in = JCS_UNKNOWN;
    int components = 0;
    switch (m_params.m_iColorSpace) {
    case eDCTGray:
        in = JCS_GRAYSCALE;
        components = 1;
        break;
    case eDCTRGB:
        in = JCS_RGB;
        components = 3;
        break;
    case eDCTYCbCr:
        in = JCS_YCbCr;
        components = 3;
        break;
    case eDCTCMYK:
        in = JCS_CMYK;
        components = 4;
        break;
    case eDCTYCCK:
        in = JCS_YCCK;
        components = 4;
        break;
    case eDCTUnknown:
        // With an unknown colour space nothing implies the component count, so the caller has to
        // give it.
        components = m_params.m_iComponents;
        break;
    default:
        break;
    }
    const std::int64_t width = m_params.m_iWidth;
    const std::int64_t height = m_params.m_iHeight;
    // m_iComponents may be 0 for "not given"; otherwise it must agree with the colour space. RGB
    // with 4 components is refused.
    if (components < 1 || components > 4 || (m_params.m_iComponents > 0 && m_params.m_iComponents != components) ||
        width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        width > GetLimit(ELimit::ImageWidth) || height > GetLimit(ELimit::ImageHeight) ||
        width * height > GetLimit(ELimit::ImagePixels)) {
        BSE_TRACE("E", kComponent, "Cannot encode %d x %d pixels of %d components in colour space %d",
                  static_cast<int>(width), static_cast<int>(height), components,
                  static_cast<int>(m_params.m_iColorSpace));
        return false;
    }
    m_iComponents = components;
    m_iInputSpace = in;
    m_row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    m_dest.resize(kWindowSize);
    m_pState = std::make_unique<SState>();
    return StartCompress();
}

bool CDCTEncodeFilter::StartCompress() {
    SState* s = m_pState.get();
    j_compress_ptr cinfo = &s->cinfo;
    cinfo->err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = EncoderErrorExit;
    s->err.pub.emit_message = EncoderEmitMessage;
    s->err.pub.output_message = NoOutput;
    // Covers the set-up calls below. On failure m_bStarted stays false and the filter is not
    // valid.
    if (setjmp(s->err.jump)) {
        ReportError(GetErrorContext(), new CError(kDCTError, "msg", s->error.c_str()));
        return false;
    }
    jpeg_create_compress(cinfo);
    s->created = true;
    cinfo->client_data = this;
    s->dest.init_destination = InitDestination;
    s->dest.empty_output_buffer = EmptyOutputBuffer;
    s->dest.term_destination = TermDestination;
    s->dest.next_output_byte = m_dest.data();
    s->dest.free_in_buffer = m_dest.size();
    cinfo->dest = &s->dest;

    const J_COLOR_SPACE in = static_cast<J_COLOR_SPACE>(m_iInputSpace);
    cinfo->image_width = static_cast<JDIMENSION>(m_params.m_iWidth);
    cinfo->image_height = static_cast<JDIMENSION>(m_params.m_iHeight);
    cinfo->input_components = m_iComponents;
    cinfo->in_color_space = in;
    // Needs the input colour space set above and overwrites the other settings, so the choices
    // below have to follow it.
    jpeg_set_defaults(cinfo);
    // By default libjpeg stores RGB as YCbCr and CMYK as it is. Transform 0 keeps RGB, transform 1
    // turns CMYK into YCCK, and other values leave the default.
    if (in == JCS_RGB && m_params.m_iColorTransform == 0)
        jpeg_set_colorspace(cinfo, JCS_RGB);
    else if (in == JCS_CMYK && m_params.m_iColorTransform == 1)
        jpeg_set_colorspace(cinfo, JCS_YCCK);
    jpeg_set_quality(cinfo, std::clamp<int>(m_params.m_iQuality, 1, 100), TRUE);
    // A factor of 1 for every component turns off the reduced chroma resolution that libjpeg sets
    // for YCbCr. It comes after the colour space calls, which set the factors themselves.
    if (m_params.m_bFullColourResolution)
        for (int i = 0; i < cinfo->num_components; ++i)
            cinfo->comp_info[i].h_samp_factor = cinfo->comp_info[i].v_samp_factor = 1;
    if (m_params.m_dXResolution > 0 && m_params.m_dYResolution > 0) {
        cinfo->density_unit = 1;
        // The JFIF fields are whole 16-bit numbers: 299.72 is stored as 300, and 0.3 is raised to
        // 1.
        cinfo->X_density = static_cast<UINT16>(std::clamp(std::lround(m_params.m_dXResolution), 1L, 65535L));
        cinfo->Y_density = static_cast<UINT16>(std::clamp(std::lround(m_params.m_dYResolution), 1L, 65535L));
    }
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

// Expects m_row to be full. After a failure m_bFailed makes the filter invalid, so no further row
// reaches libjpeg.
bool CDCTEncodeFilter::WriteRow() {
    SState* s = m_pState.get();
    if (setjmp(s->err.jump)) {
        m_bFailed = true;
        ReportError(GetErrorContext(), new CError(kDCTError, "msg", s->error.c_str()));
        return false;
    }
    JSAMPROW row = m_row.data();
    jpeg_write_scanlines(&s->cinfo, &row, 1);
    ++m_iRows;
    m_nRowFill = 0;
    return true;
}

std::size_t CDCTEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!IsValid())
        return 0;
    std::size_t taken = 0;
    // Bytes after the last row are not taken, so the result can be less than n.
    while (taken < n && m_iRows < m_params.m_iHeight) {
        const std::size_t part = std::min(n - taken, m_row.size() - m_nRowFill);
        std::memcpy(m_row.data() + m_nRowFill, data + taken, part);
        m_nRowFill += part;
        taken += part;
        if (m_nRowFill == m_row.size() && !WriteRow())
            return 0;
    }
    return taken;
}

bool CDCTEncodeFilter::OnClose() {
    if (!m_pState || m_bFailed)
        return false;
    if (m_iRows < m_params.m_iHeight) {
        // Missing rows are written as zero samples, so that the data stay readable.
        m_bIncomplete = true;
        ReportError(GetErrorContext(), new CError(kLimitExceededCode));
        // Keeps the samples already received and clears the rest: with 120 of 300 bytes held, 180
        // become zero. With none held, the whole row is cleared, which would otherwise repeat the
        // previous one.
        std::fill(m_row.begin() + static_cast<std::ptrdiff_t>(m_nRowFill), m_row.end(), 0);
        while (m_iRows < m_params.m_iHeight) {
            if (!WriteRow())
                return false;
            std::fill(m_row.begin(), m_row.end(), 0);
        }
    }
    if (!FinishCompress())
        return false;
    // An image completed with zero rows is finished properly but still gives false.
    return CBufferedEncodeFilter::OnClose() && !m_bIncomplete;
}

// libjpeg accepts this only after all rows were written, which is why OnClose fills up first. The
// last bytes leave through TermDestination, so a failed write ends up here as well.
bool CDCTEncodeFilter::FinishCompress() {
    SState* s = m_pState.get();
    if (setjmp(s->err.jump)) {
        m_bFailed = true;
        ReportError(GetErrorContext(), new CError(kDCTError, "msg", s->error.c_str()));
        return false;
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

} // namespace BSE
