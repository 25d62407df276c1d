// Appearance streams and embedded files of the attachment annotations: the icon of a file
// attachment, the embedded file with its file specification, and the rich-media objects of a
// sound annotation with the embedded player.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "linearizer/pdannot.h"
#include "linearizer/pdstream.h"

namespace {

constexpr std::int64_t kChunk = 10000;

const char* const kPushPin =
    "0 i 0.61 w 4 M 1 j 0 J []0 d  6.63 6.35 m 7.04 0.36 l 7.40 6.35 l B 11.95 19.58 m 12.63 19.53 9.78 16.31 y "
    "9.78 10.26 l 14.37 7.11 13.51 6.42 v 12.74 6.16 1.40 6.22 0.52 6.41 c -0.51 7.17 4.33 10.25 y 4.33 16.31 l "
    "1.42 19.58 2.16 19.58 v 2.91 19.58 11.27 19.63 11.95 19.58 c h B 0.20 w  4.31 16.39 m 6.08 16.21 7.08 16.22 v "
    "8.02 16.23 9.65 16.39 y S 4.53 10.11 m 6.16 10.28 7.29 10.28 v 8.40 10.29 9.86 10.11 y S";

const char* const kGraph =
    "0 i 0.39 w 4 M 1 j 0 J []0 d  19.65 0.24 m 0.27 0.24 l 0.27 19.62 l 19.65 19.62 l 19.65 0.24 l h B 0 g 9.43 "
    "1.35 m 6.34 1.35 l 6.34 10.24 l 9.43 10.24 l 9.43 1.35 l h B 4.98 1.35 m 1.89 1.35 l 1.89 14.53 l 4.98 14.53 l "
    "4.98 1.35 l h B 13.88 1.35 m 10.79 1.35 l 10.79 17.60 l 13.88 17.60 l 13.88 1.35 l h B 18.34 1.35 m 15.24 1.35 "
    "l 15.24 13.16 l 18.34 13.16 l 18.34 1.35 l h B 0.25 0.333328 1 rg 8.89 1.90 m 5.79 1.90 l 5.79 10.78 l 8.89 "
    "10.78 l 8.89 1.90 l h B 4.44 1.90 m 1.34 1.90 l 1.34 15.07 l 4.44 15.07 l 4.44 1.90 l h B 13.34 1.90 m 10.25 "
    "1.90 l 10.25 18.14 l 13.34 18.14 l 13.34 1.90 l h B 17.79 1.90 m 14.70 1.90 l 14.70 13.70 l 17.79 13.70 l 17.79 "
    "1.90 l h B";

// A paper clip: one closed outline of two nested loops inside 7 by 17.
const char* const kPaperclip =
    "0 i 0.59 w 4 M 1 j 0 J []0 d  0.51 13.63 m 0.51 13.25 0.48 4.38 0.48 3.74 c 0.48 1.80 1.80 0.40 3.50 0.40 c "
    "5.20 0.40 6.52 1.80 6.52 3.74 c 6.52 14.60 l 6.52 15.80 5.60 16.60 4.60 16.60 c 3.60 16.60 2.68 15.80 2.68 "
    "14.60 c 2.68 5.00 l 2.68 4.30 3.05 3.90 3.50 3.90 c 3.95 3.90 4.32 4.30 4.32 5.00 c 4.32 13.00 l 3.72 13.00 l "
    "3.72 5.00 l 3.72 4.70 3.62 4.55 3.50 4.55 c 3.38 4.55 3.28 4.70 3.28 5.00 c 3.28 14.60 l 3.28 15.45 3.90 16.00 "
    "4.60 16.00 c 5.30 16.00 5.92 15.45 5.92 14.60 c 5.92 3.74 l 5.92 2.15 4.85 1.00 3.50 1.00 c 2.15 1.00 1.08 2.15 "
    "1.08 3.74 c 1.08 4.38 1.11 13.25 1.11 13.63 c h B";

// A tag with an eyelet in the annotation colour, outlined in black, with three lines of text.
const char* const kTag =
    "0 i  18.32 15.63 m 5.48 15.63 l 4.78 15.63 4.41 15.03 y 0.60 8.60 l 0.40 8.25 0.40 7.75 0.60 7.40 c 4.41 0.97 "
    "l 4.78 0.37 5.48 0.37 y 18.32 0.37 l 19.02 0.37 19.60 0.95 19.60 1.65 c 19.60 14.35 l 19.60 15.05 19.02 15.63 "
    "18.32 15.63 c h f 0 G 0.59 w 4 M 1 j 0 J []0 d 18.32 15.63 m 5.48 15.63 l 4.78 15.63 4.41 15.03 y 0.60 8.60 l "
    "0.40 8.25 0.40 7.75 0.60 7.40 c 4.41 0.97 l 4.78 0.37 5.48 0.37 y 18.32 0.37 l 19.02 0.37 19.60 0.95 19.60 1.65 "
    "c 19.60 14.35 l 19.60 15.05 19.02 15.63 18.32 15.63 c h S 4.60 8.00 m 4.60 8.66 4.06 9.20 3.40 9.20 c 2.74 9.20 "
    "2.20 8.66 2.20 8.00 c 2.20 7.34 2.74 6.80 3.40 6.80 c 4.06 6.80 4.60 7.34 4.60 8.00 c h S 0 g 7.00 11.40 m 17.40 "
    "11.40 l 17.40 10.60 l 7.00 10.60 l h f 7.00 8.40 m 17.40 8.40 l 17.40 7.60 l 7.00 7.60 l h f 7.00 5.40 m 14.00 "
    "5.40 l 14.00 4.60 l 7.00 4.60 l h f 0.40 w 7.20 2.20 m 8.20 3.40 l 9.20 2.20 l 10.20 3.40 l 11.20 2.20 l S";

PDString Real(double v) {
    char buffer[40];
    return PDString(PDFormatReal(v, buffer));
}

PDString BoxArray(const float* box) {
    PDString s("[0 0 ");
    s.Append(Real(box[2] - box[0]));
    s.AppendChar(' ');
    s.Append(Real(box[3] - box[1]));
    s.AppendChar(']');
    return s;
}

void Put(PDAttr* d, const char* key, PDValue* v) {
    d->SaveAttrVal(d->AddKey(key), v);
}

// Writes the data as a new stream object with the entries (compressed when asked); its number.
std::int64_t WriteStreamObject(PDFile* file, const PDStream& stream, PDValue* dict) {
    std::unique_ptr<PDValue, void (*)(PDValue*)> owned(dict, PDValue::Free);
    PDString packed;
    const bool deflated = stream.m_compress && stream.Deflate(packed);
    const PDString& data = deflated ? packed : stream.m_data;
    dict->AssignStream(data.Data(), data.Length(), deflated ? "/FlateDecode" : nullptr);
    PDObj obj(PDObj::eOther, owned.release(), nullptr);
    obj.m_number = file->NewObjectNumber();
    return obj.Write(file, 0) ? obj.m_number : 0;
}

// The embedded file stream of everything the source yields; its number, 0 on failure.
std::int64_t WriteFromSource(PDFile* file, PDByteSource* source, const PDString& subtype) {
    PDStream s;
    s.m_compress = true;
    if (source != nullptr) {
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        for (;;) {
            const std::int64_t n = source->Read(buffer.get(), kChunk);
            if (n <= 0)
                break;
            s.m_data.Append(buffer.get(), n);
        }
    }
    PDValue* dict = PDValue::NewDictionary();
    Put(dict->Dict(), "/Type", new PDValue("/EmbeddedFile"));
    Put(dict->Dict(), "/DL", PDValue::NewInteger(s.m_data.Length()));
    PDValue* params = PDValue::NewDictionary();
    Put(params->Dict(), "/Size", PDValue::NewInteger(s.m_data.Length()));
    Put(dict->Dict(), "/Params", params);
    if (!subtype.IsEmpty())
        Put(dict->Dict(), "/Subtype", new PDValue(subtype));
    return WriteStreamObject(file, s, dict);
}

// "%XX" for every byte that is no letter, digit or one of "-_.~".
PDString UrlEncode(const PDString& s) {
    static const char hex[] = "0123456789ABCDEF";
    PDString out;
    for (std::int32_t i = 0; i < s.Length(); ++i) {
        const unsigned char c = s[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar('%');
            out.AppendChar(hex[c >> 4]);
            out.AppendChar(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

bool PDFileByteSource::Open(const char* path) {
    Close();
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_file = std::fopen(path, "rb");
    return m_file != nullptr;
}

void PDFileByteSource::Close() {
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

std::int64_t PDFileByteSource::Read(void* buffer, std::int64_t n) {
    if (m_file == nullptr || n <= 0)
        return 0;
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(n), m_file));
}

bool PDFileAttachmentData::WriteAppearance(PDFile* file) {
    if (file == nullptr || m_opacity < 100)
        return true;
    const char* drawing = nullptr;
    float width = 0, height = 0;
    if (m_iconName == "/Paperclip") {
        drawing = kPaperclip, width = 7, height = 17;
    } else if (m_iconName == "/PushPin") {
        drawing = kPushPin, width = 14, height = 20;
    } else if (m_iconName == "/Graph") {
        drawing = kGraph, width = 20, height = 20;
    } else if (m_iconName == "/Tag") {
        drawing = kTag, width = 20, height = 16;
    } else {
        return true;
    }
    m_iconBox[2] = m_iconBox[0] + width;
    m_iconBox[3] = m_iconBox[1] + height;
    PDStream s;
    s.m_compress = true;
    s.AppendOperator("0 G");
    for (const int shift : {0, 8, 16})
        s.AppendOperator(Real((m_color >> shift & 0xFF) / 255.0).Data());
    s.AppendOperator("rg\n");
    s.AppendOperator(drawing);
    PDValue* dict = PDValue::NewDictionary();
    PDAttr* d = dict->Dict();
    Put(d, "/Type", new PDValue("/XObject"));
    Put(d, "/Subtype", new PDValue("/Form")); // required of a form XObject
    Put(d, "/FormType", PDValue::NewInteger(1));
    Put(d, "/Matrix", new PDValue("[1 0 0 1 0 0]"));
    Put(d, "/BBox", new PDValue(BoxArray(m_iconBox)));
    Put(d, "/Resources", new PDValue("<</ProcSet [/PDF]>>"));
    m_appearance = WriteStreamObject(file, s, dict);
    return true;
}

bool PDFileAttachmentData::WriteFileSpec(PDFile* file) {
    const std::int64_t embedded = WriteFromSource(file, m_source, PDString());
    if (embedded == 0)
        return false;
    m_fileSpec = file->NewObjectNumber();
    if (!file->BeginObject(m_fileSpec))
        return false;
    bool ok = file->WriteToken("<</Type /Filespec") && file->WriteEol() && file->WriteToken("/F");
    if (PDIsUnicode(m_fileName)) {
        PDString narrow;
        ok = ok && PDWriteString(file, PDToWinAnsi(m_fileName, narrow) ? narrow : PDString("file.ext")) &&
             file->WriteToken("/UF") && PDWriteString(file, m_fileName);
    } else {
        ok = ok && PDWriteString(file, m_fileName);
    }
    ok = ok && file->WriteToken("/EF << /F") && file->WriteReference(embedded) && file->WriteToken(">>") &&
         file->WriteEol() && file->WriteToken(">>");
    return file->EndObject() && ok;
}

std::int64_t PDMp3AttachmentData::WriteEmbeddedFile(PDFile* file, PDByteSource* source, const PDString& name,
                                                    const char* mimeType) {
    PDString subtype;
    if (mimeType != nullptr)
        PDNameEncode(mimeType, static_cast<std::int64_t>(std::strlen(mimeType)), subtype);
    const std::int64_t embedded = WriteFromSource(file, source, subtype);
    if (embedded == 0)
        return 0;
    const std::int64_t spec = file->NewObjectNumber();
    const bool ok = file->BeginObject(spec) && file->WriteToken("<</Type /Filespec") && file->WriteEol() &&
                    file->WriteToken("/F") && PDWriteString(file, name) && file->WriteToken("/UF") &&
                    PDWriteString(file, name) && file->WriteToken("/EF << /F") && file->WriteReference(embedded) &&
                    file->WriteToken(">>") && file->WriteEol() && file->WriteToken(">>") && file->WriteEol() &&
                    file->EndObject();
    return ok ? spec : 0;
}

bool PDMp3AttachmentData::PlayerPath(std::string& path) {
    const char* env = std::getenv("AUDIOPLAYER");
    path = env != nullptr ? env : "/AudioPlayer.swf";
    if (path.size() > kMaxPlayerPath) {
        path.clear();
        return false;
    }
    return true;
}

bool PDMp3AttachmentData::WriteObjects(PDFile* file, std::int64_t& playerSlot) {
    if (file == nullptr)
        return false;
    m_soundSpec = WriteEmbeddedFile(file, m_source, m_fileName, "audio/mpeg");
    if (m_soundSpec == 0)
        return false;
    if (playerSlot == 0) {
        std::string path;
        PDFileByteSource player;
        if (!PlayerPath(path) || !player.Open(path.c_str()))
            return false; // the sound stays embedded on its own
        playerSlot = WriteEmbeddedFile(file, &player, PDString("AudioPlayer.swf"), "application/x-shockwave-flash");
        if (playerSlot == 0)
            return false;
    }
    m_playerSpec = playerSlot;
    // The sound's name is URL-encoded so that no character of it adds parameters.
    PDString vars("source=");
    vars.Append(UrlEncode(m_fileName));
    vars.Append("&autoPlay=true&volume=1.00");
    const std::int64_t instance = file->NewObjectNumber();
    bool ok = file->BeginObject(instance) && file->WriteToken("<< /Asset") && file->WriteReference(m_playerSpec) &&
              file->WriteToken("/Params << /Binding /Background /FlashVars") && PDWriteString(file, vars) &&
              file->WriteToken(">>") && file->WriteEol() && file->WriteToken(">>") && file->WriteEol() &&
              file->EndObject();
    const std::int64_t instances = file->NewObjectNumber();
    ok = ok && file->BeginObject(instances) && file->WriteToken("[") && file->WriteReference(instance) &&
         file->WriteToken("]") && file->EndObject();
    const std::int64_t assets = file->NewObjectNumber();
    ok = ok && file->BeginObject(assets) && file->WriteToken("<<") && file->WriteToken("/Names [") &&
         PDWriteString(file, m_fileName) && file->WriteReference(m_soundSpec) &&
         PDWriteString(file, PDString("AudioPlayer.swf")) && file->WriteReference(m_playerSpec) &&
         file->WriteToken("]") && file->WriteToken(">>") && file->WriteEol() && file->EndObject();
    m_content = file->NewObjectNumber();
    ok = ok && file->BeginObject(m_content) && file->WriteToken("<<") && file->WriteToken("/Assets") &&
         file->WriteReference(assets) && file->WriteToken("/Configurations [") && file->WriteToken("<<") &&
         file->WriteToken("/Subtype /Sound /Instances") && file->WriteReference(instances) && file->WriteToken(">>") &&
         file->WriteEol() && file->WriteToken("]") && file->WriteToken(">>") && file->WriteEol() && file->EndObject();
    m_configuration = file->NewObjectNumber();
    ok = ok && file->BeginObject(m_configuration) && file->WriteToken("<< /Instances") &&
         file->WriteReference(instances) && file->WriteToken("/Subtype /Sound") && file->WriteEol() &&
         file->WriteToken(">>") && file->WriteEol() && file->EndObject();
    PDStream s;
    s.m_compress = true;
    PDString content("q ");
    content.Append(Real(m_posterWidth));
    content.Append(" 0 0 ");
    content.Append(Real(m_posterHeight));
    content.Append(" 0 0 cm /Im0 Do Q");
    s.AppendOperator(content.Data());
    PDValue* dict = PDValue::NewDictionary();
    PDAttr* d = dict->Dict();
    Put(d, "/Type", new PDValue("/XObject"));
    Put(d, "/Subtype", new PDValue("/Form"));
    Put(d, "/Matrix", new PDValue("[1 0 0 1 0 0]"));
    Put(d, "/BBox", new PDValue(BoxArray(m_rect.m_v)));
    PDString resources("<< /ProcSet [ /PDF /ImageC ]");
    if (m_posterImage != 0) {
        char buffer[32];
        resources.Append(" /XObject << /Im0 ");
        resources.Append(PDFormatInt(m_posterImage % PDFile::kOutputNumber, buffer, sizeof buffer, false));
        resources.Append(" 0 R >>");
    }
    resources.Append(" >>");
    Put(d, "/Resources", new PDValue(resources));
    m_appearance = WriteStreamObject(file, s, dict);
    return ok && m_appearance != 0;
}
