/*
 * Builds pools of XMP schema descriptions from static tables: the general schemas in two variants,
 * and separate sets for PDF/A, invoices, barcodes, PDF/UA and producer control data. The tables
 * are plain rows of C strings; BuildPool walks the schema rows, drops those whose set mask does
 * not fit, and lets AddProperties and AddType turn the rest into descriptions with interned
 * namespace URIs. The Create functions differ in the table and mask they pass.
 * CreatePdfASchemaPool stacks two pools, a general one as parent and the PDF/A one on top, so the
 * parent has to be built first.
 */
#include "xmp/builtinschemas.h"

#include <cstring>

namespace XMP {

// The own namespaces below repeat this text as literals, so a change here does not reach them.
const char* const kOwnNamespaceHost = "http://ns.pdfa-converter.org";

// XML namespaces are compared as plain text, so the closing '/' or '#' belongs to the name. The
// first two end in '/', the four container structures in '#'; swapping one for the other makes a
// different namespace.
const char* const kNsPdfAId = "http://www.aiim.org/pdfa/ns/id/";
const char* const kNsPdfAExtension = "http://www.aiim.org/pdfa/ns/extension/";
const char* const kNsPdfASchema = "http://www.aiim.org/pdfa/ns/schema#";
const char* const kNsPdfAProperty = "http://www.aiim.org/pdfa/ns/property#";
const char* const kNsPdfAType = "http://www.aiim.org/pdfa/ns/type#";
const char* const kNsPdfAField = "http://www.aiim.org/pdfa/ns/field#";
const char* const kNsSchemaCustom = "http://ns.pdfa-converter.org/ns/pdfa/schema/custom#";

namespace {

// Which of the general sets a row belongs to.
constexpr unsigned kSet0 = 1, kSet1 = 2, kBoth = 3;

// kDC and kXMP serve both as the namespace of their schema row and as the replacement namespace of
// deprecated properties in other tables. Sharing the constant keeps the two from drifting apart.
const char* const kDC = "http://purl.org/dc/elements/1.1/";
const char* const kXMP = "http://ns.adobe.com/xap/1.0/";
const char* const kOwnOcr = "http://ns.pdfa-converter.org/xmp/ns/ocr/1#";
const char* const kOwnBarcode = "http://ns.pdfa-converter.org/xmp/ns/ocr/barcode/1#";
const char* const kOwnPosition = "http://ns.pdfa-converter.org/xmp/ns/position#";
const char* const kOwnPrn = "http://ns.pdfa-converter.org/xmp/ns/prn/1#";
const char* const kOwnControl = "http://ns.pdfa-converter.org/xmp/ns/prn/control/1#";

// Properties of one value type and category; szNames lists them separated by blanks.
// A deprecated property names its replacement namespace and name.
struct SPropertyRow {
    // Parsed by ParseValueType. Besides the name of a type it may hold a container or choice
    // prefix, as in "bag open choice of Text". The type name has to match the one in the type
    // tables letter by letter.
    const char* szType;
    char cCategory; // 'e' external, 'i' internal
    // A bit mask tested against the set being built. A name may stand in two rows if their masks
    // do not overlap: SupplementalCategories is "Text" for kSet0 and "bag Text" for kSet1, so one
    // general pool receives exactly one of them.
    unsigned uSets;
    // Long lists are written as several adjacent literals, which the language joins without a
    // separator. The blank at the end of a piece is therefore needed: without it "stretchMode "
    // and "timeSignature" would become one name.
    const char* szNames;
    // Null when the property is not deprecated. The replacement applies to all names in szNames,
    // so a deprecated property that has its own successor needs its own row.
    const char* szReplacementNs = nullptr;
    const char* szReplacementName = nullptr;
    // False just in the TIFF rows that name a replacement; the other deprecated rows leave the
    // default.
    bool bReplacementRequired = true;
    // Stands last, so a row with a description but no replacement has to spell out "nullptr,
    // nullptr, true" before it.
    const char* szDescription = nullptr;
};

struct SFieldRow {
    const char* szName;
    const char* szType;
    // Handed to AddField unchanged; the tables use 0, 1 and 2. Fields given as text cannot carry a
    // value of their own and get 0.
    int iRequired;
    const char* szDescription;
};

// A value type: iBuiltin >= 0 is a built-in type; otherwise a simple type (no fields) or a
// structure. Fields of the general sets come as "name=type;name=type"; the others as rows.
struct STypeRow {
    // Tested before anything else in AddType. From 0 up the number alone identifies the type and
    // the rest of the row is ignored; the helper functions below set -1 for the other kinds.
    int iBuiltin;
    const char* szName;
    unsigned uSets;
    const char* szNamespace = nullptr; // null: the schema's own (for structures)
    const char* szPrefix = nullptr;
    bool bPrefixRequired = false;
    // AddType reads both forms if both are set, this text first and then pFields. The text is the
    // short form; it has no place for a description or for iRequired.
    const char* szFields = nullptr;
    const SFieldRow* pFields = nullptr;
    int nFields = 0;
    const char* szDescription = nullptr;
    // Decides between simple type and structure. AddType does not look at the field lists for
    // this, so fields in a row without this flag would be ignored.
    bool bStructure = false;
};

// Ties a schema to its property and type tables. The pointers refer to static arrays and own
// nothing; a schema without types of its own has nullptr and 0.
struct SSchemaRow {
    const char* szName;
    const char* szNamespace;
    const char* szPrefix;
    bool bPrefixRequired;
    // Tested before the masks of the property and type rows. A kBoth row inside a kSet1 schema
    // therefore never reaches set 0.
    unsigned uSets;
    const SPropertyRow* pProperties;
    int nProperties;
    const STypeRow* pTypes;
    int nTypes;
};

// Expands to two initialisers or arguments, the array and its number of rows, so the count follows
// when rows are added. It needs a real array: for a pointer, sizeof would yield the pointer's size
// and a wrong count.
#define ROWS(a) a, static_cast<int>(sizeof a / sizeof a[0])

// The name stays null, which is fine because AddType returns for such a row before it reads the
// name. As this and the next three helpers are ordinary functions, the type tables may be filled
// at program start, so no pool should be created from a static initialiser in another source file.
STypeRow Builtin(int i, unsigned uSets = kBoth) {
    return STypeRow{i, nullptr, uSets};
}
// A type with a name and no fields. bStructure keeps its default of false, which sends the row to
// AddSimpleType.
STypeRow Simple(const char* szName, const char* szDescription = nullptr) {
    STypeRow r{-1, szName, kBoth};
    r.szDescription = szDescription;
    return r;
}
// A structure whose fields come as text. A null szNs means the namespace of the schema that holds
// the row. The prefix is never marked as required here; StructRows is the form that can do so.
STypeRow Struct(const char* szName, const char* szNs, const char* szPrefix, const char* szFields,
                unsigned uSets = kBoth) {
    // The initialisers follow the order of the members in STypeRow. Inserting a member before
    // bPrefixRequired would shift the values in all four helpers.
    STypeRow r{-1, szName, uSets, szNs, szPrefix};
    r.szFields = szFields;
    r.bStructure = true;
    return r;
}
// A structure whose fields come as rows, for types that need descriptions, required values or a
// required prefix. p and n are normally written as ROWS(table).
STypeRow StructRows(const char* szName, const char* szNs, const char* szPrefix, bool bRequired,
                    const SFieldRow* p, int n, const char* szDescription = nullptr) {
    STypeRow r{-1, szName, kBoth, szNs, szPrefix, bRequired};
    r.pFields = p;
    r.nFields = n;
    r.szDescription = szDescription;
    r.bStructure = true;
    return r;
}

// --- Dublin Core
const SPropertyRow kDcProperties[] = {
    {"bag ProperName", 'e', kBoth, "contributor"},
    {"bag ProperName", 'i', kBoth, "publisher"},
    {"Text", 'e', kBoth, "coverage identifier source"},
    {"seq ProperName", 'e', kBoth, "creator"},
    {"seq Date", 'e', kBoth, "date"},
    {"lang alt Text", 'e', kBoth, "description rights title"},
    {"MIMEType", 'i', kBoth, "format"},
    {"bag Locale", 'i', kBoth, "language"},
    {"bag Text", 'e', kBoth, "relation subject"},
    {"bag open choice of Text", 'e', kBoth, "type"},
};

// --- XMP basic
const SPropertyRow kXmpProperties[] = {
    {"bag XPath", 'e', kBoth, "Advisory"},
    {"URL", 'i', kBoth, "BaseURL"},
    {"Date", 'e', kBoth, "CreateDate"},
    {"Date", 'i', kBoth, "MetadataDate ModifyDate"},
    {"AgentName", 'i', kBoth, "CreatorTool"},
    {"bag Text", 'e', kBoth, "Identifier"},
    {"Text", 'e', kSet1, "Label"},
    {"Text", 'e', kBoth, "Nickname"},
    {"closed choice of Integer", 'e', kSet1, "Rating"},
    {"alt Thumbnail", 'i', kBoth, "Thumbnails"},
    {"ProperName", 'e', kBoth, "Author", kDC, "creator"},
    {"alt Text", 'e', kBoth, "Description", kDC, "description"},
    {"alt Text", 'e', kBoth, "Title", kDC, "title"},
};
// The built-in types 0 to 10 are registered with this schema although other schemas use them too.
// Colorant and Font exist in set 1 only, which matches their users: Fonts and Colorants are kSet1
// rows, and the dynamic media schema is a kSet1 schema. Widening one of those masks means widening
// the type's mask as well.
const STypeRow kXmpTypes[] = {
    Builtin(0),
    Builtin(1),
    Builtin(2),
    Builtin(3),
    Builtin(4),
    Builtin(5),
    Builtin(6),
    Builtin(7),
    Builtin(8),
    Builtin(9),
    Builtin(10),
    Struct("Colorant", "http://ns.adobe.com/xap/1.0/g/", "xapG",
           "swatchName=Text;mode=closed choice of Text;type=closed choice of Text;cyan=Real;magenta=Real;"
           "yellow=Real;black=Real;red=Integer;green=Integer;blue=Integer;L=Real;A=Integer;B=Integer",
           kSet1),
    Struct("Dimensions", "http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim",
           "w=Real;h=Real;unit=open choice of Text"),
    Struct("Font", "http://ns.adobe.com/xap/1.0/sType/Font#", "stFnt",
           "fontName=Text;fontFamily=Text;fontFace=Text;fontType=open choice of Text;versionString=Text;"
           "composite=Boolean;fontFileName=Text;childFontFiles=seq Text",
           kSet1),
    Struct("Thumbnail", "http://ns.adobe.com/xap/1.0/g/img/", "xapGImg",
           "height=Integer;width=Integer;format=closed choice of Text;image=Text"),
};

// --- XMP rights management
const SPropertyRow kRightsProperties[] = {
    {"URL", 'e', kBoth, "Certificate WebStatement"},
    {"Boolean", 'e', kBoth, "Marked"},
    {"bag ProperName", 'e', kBoth, "Owner"},
    {"lang alt Text", 'e', kBoth, "UsageTerms"},
    {"lang alt Text", 'e', kBoth, "Copyright", kDC, "rights"},
};

// --- XMP media management
const SPropertyRow kMMProperties[] = {
    {"ResourceRef", 'i', kBoth, "DerivedFrom ManagedFrom RenditionOf"},
    {"Text", 'i', kBoth, "DocumentID"},
    {"Text", 'i', kSet1, "InstanceID"},
    {"Text", 'i', kBoth, "ManagerVariant RenditionParams VersionID"},
    {"seq ResourceEvent", 'i', kBoth, "History"},
    {"AgentName", 'i', kBoth, "Manager"},
    {"URI", 'i', kBoth, "ManageTo ManageUI"},
    {"RenditionClass", 'i', kBoth, "RenditionClass"},
    {"seq Version", 'i', kBoth, "Versions"},
    {"URL", 'i', kBoth, "LastURL"},
    {"Integer", 'i', kBoth, "SaveID"},
};
// AgentName is also used by the XMP basic, Adobe PDF and TIFF properties, so removing it here
// affects more than this schema. Structures may refer to each other: the event field of Version is
// a ResourceEvent.
const STypeRow kMMTypes[] = {
    Simple("AgentName"),
    Simple("RenditionClass"),
    Struct("ResourceEvent", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt",
           "action=open choice of Text;instanceID=Text;parameters=Text;softwareAgent=AgentName;when=Date"),
    Struct(
        "ResourceRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef",
        "instanceID=Text;documentID=Text;versionID=Text;renditionClass=RenditionClass;renditionParams=Text;"
        "manager=AgentName;managerVariant=Text;manageTo=URI;manageUI=URI"),
    Struct("Version", "http://ns.adobe.com/xap/1.0/sType/Version#", "stVer",
           "comments=Text;event=ResourceEvent;modifyDate=Date;modifier=ProperName;version=Text"),
};

// --- Basic job ticket
const SPropertyRow kBJProperties[] = {
    {"bag Job", 'e', kBoth, "JobRef"},
};
// The structure behind JobRef. It has its own namespace and prefix, different from those of the
// schema that holds it.
const STypeRow kBJTypes[] = {
    Struct("Job", "http://ns.adobe.com/xap/1.0/sType/Job#", "stJob", "name=Text;id=Text;url=URL"),
};

// --- Paged text
const SPropertyRow kTPgProperties[] = {
    {"Dimensions", 'i', kBoth, "MaxPageSize"}, {"Integer", 'i', kBoth, "NPages"},
    {"bag Font", 'i', kSet1, "Fonts"},         {"seq Colorant", 'i', kSet1, "Colorants"},
    {"seq Text", 'i', kSet1, "PlateNames"},
};

// --- Dynamic media
const SPropertyRow kDMProperties[] = {
    {"ProjectLink", 'i', kBoth, "projectRef"},
    {"open choice of Text", 'i', kBoth, "videoFrameRate"},
    {"Dimensions", 'i', kBoth, "videoFrameSize"},
    {"Rational", 'i', kBoth, "videoPixelAspectRatio fileDataRate"},
    {"closed choice of Text", 'e', kBoth, "videoAlphaMode"},
    {"closed choice of Text", 'i', kBoth,
     "videoPixelDepth videoColorSpace videoFieldOrder pullDown audioSampleType audioChannelType key "
     "stretchMode "
     "timeSignature scaleType"},
    {"Colorant", 'e', kBoth, "videoAlphaPremultipleColor"},
    {"Boolean", 'i', kBoth, "videoAlphaUnityIsTransparent loop"},
    {"Text", 'e', kBoth,
     "speakerPlacement tapeName altTapeName scene shotName shotLocation logComment artist album genre "
     "copyright "
     "composer engineer instrument"},
    {"Text", 'i', kBoth, "videoCompressor audioCompressor"},
    {"Integer", 'e', kBoth, "trackNumber"},
    {"Integer", 'i', kBoth, "audioSampleRate"},
    {"Timecode", 'e', kBoth, "altTimecode"},
    {"Timecode", 'i', kBoth, "startTimecode"},
    {"Time", 'i', kBoth, "duration introTime outCue relativeTimestamp"},
    {"Date", 'e', kBoth, "shotDate releaseDate"},
    {"Date", 'i', kBoth, "videoModDate audioModDate metadataModDate"},
    {"seq Marker", 'i', kBoth, "markers"},
    {"bag Media", 'i', kBoth, "contributedMedia"},
    {"URI", 'i', kBoth, "absPeakAudioFilePath relativePeakAudioFilePath"},
    {"Real", 'i', kBoth, "tempo numberOfBeats"},
    {"timeScaleStretch", 'i', kBoth, "timeScaleParams"},
    {"resampleStretch", 'i', kBoth, "resampleParams"},
    {"beatSpliceStretch", 'i', kBoth, "beatSpliceParams"},
};
// The null namespace makes AddType use the one of the schema row. The prefix has no such fallback,
// so "xmpDM" is repeated and must stay the same as in that row. Rows may use types that follow
// later, as beatSpliceStretch does with Time.
const STypeRow kDMTypes[] = {
    Struct("beatSpliceStretch", nullptr, "xmpDM",
           "useFileBeatsMarker=Boolean;riseInDecibel=Real;riseInTimeDuration=Time"),
    Struct("Marker", nullptr, "xmpDM",
           "startTime=Time;duration=Time;comment=Text;name=Text;location=URI;target=Text;type=closed choice "
           "of Text"),
    Struct("Media", nullptr, "xmpDM",
           "path=URI;track=Text;startTime=Time;duration=Time;managed=Boolean;webStatement=URI"),
    Struct("ProjectLink", nullptr, "xmpDM", "type=closed choice of Text;path=URI"),
    Struct("resampleStretch", nullptr, "xmpDM", "quality=closed choice of Text"),
    Struct("Time", nullptr, "xmpDM", "value=Integer;scale=open choice of Rational"),
    Struct("Timecode", nullptr, "xmpDM", "timeValue=Text;timeFormat=closed choice of Text"),
    Struct("timeScaleStretch", nullptr, "xmpDM",
           "quality=closed choice of Text;frameSize=Real;frameOverlappingPercentage=Real"),
};

// --- Adobe PDF
const SPropertyRow kPdfProperties[] = {
    {"Text", 'e', kBoth, "Keywords"},
    {"Text", 'i', kBoth, "PDFVersion"},
    {"AgentName", 'i', kBoth, "Producer"},
    {"ProperName", 'e', kBoth, "Author", kDC, "creator"},
    {"URL", 'i', kBoth, "BaseURL", kXMP, "BaseURL"},
    {"Date", 'e', kBoth, "CreationDate", kXMP, "CreateDate"},
    {"AgentName", 'i', kBoth, "Creator", kXMP, "CreatorTool"},
    {"Date", 'i', kBoth, "ModDate", kXMP, "ModifyDate"},
    {"Text", 'e', kBoth, "Subject", kDC, "description"},
    {"Text", 'e', kBoth, "Title", kDC, "title"},
};

// --- Photoshop
const SPropertyRow kPhotoshopProperties[] = {
    {"Text", 'e', kBoth,
     "AuthorsPosition Category City Country Credit Headline Instructions Source State TransmissionReference"},
    {"ProperName", 'e', kBoth, "CaptionWriter"},
    {"Date", 'e', kBoth, "DateCreated"},
    {"Text", 'e', kSet0, "SupplementalCategories"},
    {"bag Text", 'e', kSet1, "SupplementalCategories"},
    {"Integer", 'e', kBoth, "Urgency"},
    {"ProperName", 'e', kBoth, "Author", kDC, "creator"},
    {"lang alt Text", 'e', kBoth, "Copyright", kDC, "rights"},
    {"Text", 'e', kBoth, "Title", kDC, "title"},
};

// --- Camera raw
const SPropertyRow kCrsProperties[] = {
    {"Boolean", 'e', kBoth, "AutoBrightness AutoContrast AutoExposure AutoShadows HasCrop HasSettings"},
    {"Integer", 'e', kBoth,
     "BlueHue BlueSaturation Brightness ChromaticAberrationB ChromaticAberrationR ColorNoiseReduction "
     "Contrast "
     "GreenHue GreenSaturation LuminanceSmoothing RedHue RedSaturation Saturation Shadows ShadowTint "
     "Sharpness "
     "Temperature Tint VignetteAmount VignetteMidpoint"},
    {"Text", 'e', kBoth, "CameraProfile"},
    {"Text", 'i', kBoth, "RawFileName Version"},
    {"Real", 'e', kBoth, "CropTop CropLeft CropBottom CropRight CropAngle CropWidth CropHeight Exposure"},
    {"closed choice of Integer", 'e', kBoth, "CropUnits"},
    {"seq Point", 'e', kBoth, "ToneCurve"},
    {"open choice of Text", 'i', kBoth, "ToneCurveName"},
    {"closed choice of Text", 'e', kBoth, "WhiteBalance"},
};
// Because the camera raw schema is a kSet1 schema, this type reaches only the set 1 pool, even
// though Builtin gives it kBoth.
const STypeRow kCrsTypes[] = {Builtin(13)};

// --- EXIF
const SPropertyRow kExifProperties[] = {
    {"closed choice of Text", 'i', kBoth,
     "ExifVersion FlashpixVersion GPSStatus GPSSpeedRef GPSTrackRef GPSImgDirectionRef GPSDestBearingRef "
     "GPSDestDistanceRef"},
    {"closed choice of Integer", 'i', kBoth,
     "ColorSpace ExposureProgram MeteringMode LightSource FocalPlaneResolutionUnit SensingMethod FileSource "
     "SceneType CustomRendered ExposureMode WhiteBalance SceneCaptureType GainControl Contrast Saturation "
     "Sharpness SubjectDistanceRange GPSAltitudeRef GPSMeasureMode GPSDifferential"},
    {"closed choice of seq Integer", 'i', kBoth, "ComponentsConfiguration"},
    {"Rational", 'i', kBoth,
     "CompressedBitsPerPixel ExposureTime FNumber ShutterSpeedValue ApertureValue BrightnessValue "
     "ExposureBiasValue MaxApertureValue SubjectDistance FocalLength FlashEnergy FocalPlaneXResolution "
     "FocalPlaneYResolution ExposureIndex DigitalZoomRatio GPSAltitude GPSDOP GPSSpeed GPSTrack "
     "GPSImgDirection "
     "GPSDestBearing GPSDestDistance"},
    {"Integer", 'i', kBoth, "PixelXDimension PixelYDimension"},
    {"Text", 'i', kSet0, "MakerNote"},
    {"Integer", 'i', kBoth, "FocalLengthIn35mmFilm"},
    {"lang alt Text", 'i', kBoth, "UserComment"},
    {"Text", 'i', kBoth,
     "RelatedSoundFile SpectralSensitivity ImageUniqueID GPSVersionID GPSSatellites GPSMapDatum "
     "GPSProcessingMethod GPSAreaInformation"},
    {"Date", 'i', kBoth, "DateTimeOriginal DateTimeDigitized GPSTimeStamp"},
    {"seq Integer", 'i', kBoth, "ISOSpeedRatings SubjectArea SubjectLocation"},
    {"OECF/SFR", 'i', kBoth, "OECF SpatialFrequencyResponse"},
    {"Flash", 'i', kBoth, "Flash"},
    {"CFAPattern", 'i', kBoth, "CFAPattern"},
    {"DeviceSettings", 'i', kBoth, "DeviceSettingDescription"},
    {"GPSCoordinate", 'i', kBoth, "GPSLatitude GPSLongitude GPSDestLatitude GPSDestLongitude"},
};
// "OECF/SFR" is one type name, slash included, shared by the properties OECF and
// SpatialFrequencyResponse. The structures have no namespace of their own and so take that of the
// EXIF schema.
const STypeRow kExifTypes[] = {
    Builtin(12),
    Simple("GPSCoordinate"),
    Struct("Flash", nullptr, "exif",
           "Fired=Boolean;Return=closed choice of Integer;Mode=closed choice of Integer;Function=Boolean;"
           "RedEyeMode=Boolean"),
    Struct("OECF/SFR", nullptr, "exif", "Columns=Integer;Rows=Integer;Names=seq Text;Values=seq Rational"),
    Struct("CFAPattern", nullptr, "exif", "Columns=Integer;Rows=Integer;Values=seq Integer"),
    Struct("DeviceSettings", nullptr, "exif", "Columns=Integer;Rows=Integer;Settings=seq Text"),
};

// --- TIFF
const SPropertyRow kTiffProperties[] = {
    {"Integer", 'i', kBoth, "ImageWidth ImageLength SamplesPerPixel"},
    {"seq Integer", 'i', kBoth, "BitsPerSample TransferFunction"},
    {"closed choice of Integer", 'i', kBoth,
     "Compression PhotometricInterpretation Orientation PlanarConfiguration YCbCrPositioning ResolutionUnit"},
    {"closed choice of seq Integer", 'i', kBoth, "YCbCrSubSampling"},
    {"Rational", 'i', kBoth, "XResolution YResolution"},
    {"seq Rational", 'i', kBoth, "WhitePoint PrimaryChromaticities YCbCrCoefficients ReferenceBlackWhite"},
    {"ProperName", 'i', kBoth, "Make Model"},
    {"Date", 'i', kBoth, "DateTime", kXMP, "ModifyDate", false},
    {"lang alt Text", 'e', kBoth, "ImageDescription", kDC, "description", false},
    {"AgentName", 'i', kBoth, "Software", kXMP, "CreatorTool", false},
    {"ProperName", 'e', kBoth, "Artist", kDC, "creator", false},
    {"lang alt Text", 'e', kBoth, "Copyright", kDC, "rights", false},
};

// --- EXIF auxiliary
const SPropertyRow kAuxProperties[] = {
    {"Text", 'i', kBoth, "Lens SerialNumber"},
};

// Thirteen schemas, all of them in set 1. Set 0 receives ten: dynamic media, camera raw and the
// additional EXIF properties are marked kSet1. Masks inside the tables then refine this for single
// properties and types.
const SSchemaRow kGeneralSchemas[] = {
    {"Dublin Core Schema", kDC, "dc", false, kBoth, ROWS(kDcProperties), nullptr, 0},
    {"XMP Basic Schema", kXMP, "xmp", false, kBoth, ROWS(kXmpProperties), ROWS(kXmpTypes)},
    {"XMP Rights Management Schema", "http://ns.adobe.com/xap/1.0/rights/", "xmpRights", false, kBoth,
     ROWS(kRightsProperties), nullptr, 0},
    {"XMP Media Management Schema", "http://ns.adobe.com/xap/1.0/mm/", "xmpMM", false, kBoth,
     ROWS(kMMProperties), ROWS(kMMTypes)},
    {"XMP Basic Job Ticket Schema", "http://ns.adobe.com/xap/1.0/bj/", "xmpBJ", false, kBoth,
     ROWS(kBJProperties), ROWS(kBJTypes)},
    {"XMP Paged-Text Schema", "http://ns.adobe.com/xap/1.0/t/pg/", "xmpTPg", false, kBoth,
     ROWS(kTPgProperties), nullptr, 0},
    {"XMP Dynamic Media Schema", "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "xmpDM", false, kSet1,
     ROWS(kDMProperties), ROWS(kDMTypes)},
    {"Adobe PDF Schema", "http://ns.adobe.com/pdf/1.3/", "pdf", false, kBoth, ROWS(kPdfProperties), nullptr,
     0},
    {"Photoshop Schema", "http://ns.adobe.com/photoshop/1.0/", "photoshop", false, kBoth,
     ROWS(kPhotoshopProperties), nullptr, 0},
    {"Camera Raw Schema", "http://ns.adobe.com/camera-raw-settings/1.0/", "crs", false, kSet1,
     ROWS(kCrsProperties), ROWS(kCrsTypes)},
    {"EXIF Schema for EXIF-specific Properties", "http://ns.adobe.com/exif/1.0/", "exif", false, kBoth,
     ROWS(kExifProperties), ROWS(kExifTypes)},
    {"EXIF Schema for TIFF Properties", "http://ns.adobe.com/tiff/1.0/", "tiff", false, kBoth,
     ROWS(kTiffProperties), nullptr, 0},
    {"EXIF Schema for Additional EXIF Properties", "http://ns.adobe.com/exif/1.0/aux/", "aux", false, kSet1,
     ROWS(kAuxProperties), nullptr, 0},
};

// --- PDF/A identification and extension container. The field requirements differ between
// PDF/A-1 (index 0) and PDF/A-2/-3 (index 1).
const SPropertyRow kPdfAId1Properties[] = {
    {"open choice of Integer", 'i', kBoth, "part"},
    {"open choice of Text", 'i', kBoth, "amd"},
    {"closed choice of Text", 'i', kBoth, "conformance"},
};
// Differs from the first variant by the property corr beside amd. It serves parts 2 and 3 alike,
// since both are built from kPdfA2Schemas.
const SPropertyRow kPdfAId2Properties[] = {
    {"open choice of Integer", 'i', kBoth, "part"},
    {"open choice of Text", 'i', kBoth, "amd corr"},
    {"closed choice of Text", 'i', kBoth, "conformance"},
};
// The single entry point to the container. Its Schema structures hold Property and ValueType
// structures, and a ValueType holds Field structures, so the four types in kExtensionTypes1 or
// kExtensionTypes2 belong together.
const SPropertyRow kExtensionProperties[] = {
    {"bag Schema", 'i', kBoth, "schemas"},
};
// Against the second variant two values differ: schema has 0 here and 1 there, property has 2 here
// and 1 there. The names, types and order are the same, so an added field normally has to go into
// both tables.
const SFieldRow kSchemaFields1[] = {
    {"schema", "Text", 0, nullptr},
    {"namespaceURI", "URI", 1, nullptr},
    {"prefix", "Text", 1, nullptr},
    {"property", "seq Property", 2, nullptr},
    {"valueType", "seq ValueType", 2, nullptr},
};
const SFieldRow kSchemaFields2[] = {
    {"schema", "Text", 1, nullptr},
    {"namespaceURI", "URI", 1, nullptr},
    {"prefix", "Text", 1, nullptr},
    {"property", "seq Property", 1, nullptr},
    {"valueType", "seq ValueType", 2, nullptr},
};
// Used by both variants; a change here affects all PDF/A parts.
const SFieldRow kPropertyFields[] = {
    {"name", "Text", 1, nullptr},
    {"valueType", "open choice of Text", 1, nullptr},
    {"category", "closed choice of Text", 1, nullptr},
    {"description", "Text", 1, nullptr},
};
// Only the value of field differs between the two variants: 0 here, 2 in the next table.
const SFieldRow kValueTypeFields1[] = {
    {"description", "Text", 1, nullptr}, {"field", "seq Field", 0, nullptr},
    {"namespaceURI", "URI", 1, nullptr}, {"prefix", "Text", 1, nullptr},
    {"type", "Text", 1, nullptr},
};
const SFieldRow kValueTypeFields2[] = {
    {"description", "Text", 1, nullptr}, {"field", "seq Field", 2, nullptr},
    {"namespaceURI", "URI", 1, nullptr}, {"prefix", "Text", 1, nullptr},
    {"type", "Text", 1, nullptr},
};
// Shared by both variants, like kPropertyFields. A field has no category, which is a matter of the
// property that uses the type.
const SFieldRow kFieldFields[] = {
    {"description", "Text", 1, nullptr},
    {"name", "Text", 1, nullptr},
    {"valueType", "open choice of Text", 1, nullptr},
};
// The prefix is marked as required for all four structures, unlike in the other type tables.
// Schema names Property and ValueType before their rows appear, which works as type names are
// parsed before the types are added anyway.
const STypeRow kExtensionTypes1[] = {
    StructRows("Schema", kNsPdfASchema, "pdfaSchema", true, ROWS(kSchemaFields1)),
    StructRows("Property", kNsPdfAProperty, "pdfaProperty", true, ROWS(kPropertyFields)),
    StructRows("ValueType", kNsPdfAType, "pdfaType", true, ROWS(kValueTypeFields1)),
    StructRows("Field", kNsPdfAField, "pdfaField", true, ROWS(kFieldFields)),
};
// Schema and ValueType take the second field tables; Property and Field are the same as above.
const STypeRow kExtensionTypes2[] = {
    StructRows("Schema", kNsPdfASchema, "pdfaSchema", true, ROWS(kSchemaFields2)),
    StructRows("Property", kNsPdfAProperty, "pdfaProperty", true, ROWS(kPropertyFields)),
    StructRows("ValueType", kNsPdfAType, "pdfaType", true, ROWS(kValueTypeFields2)),
    StructRows("Field", kNsPdfAField, "pdfaField", true, ROWS(kFieldFields)),
};
// In the general tables InstanceID is a kSet1 property. Part 1 is built on set 0, which lacks it,
// so this table supplies it.
const SPropertyRow kMMAdditionProperties[] = {
    {"Text", 'i', kBoth, "InstanceID"},
};

// For part 1 the media management namespace occurs twice, in the parent pool with the general
// properties and here with InstanceID alone. Both rows have to keep the same namespace text and
// prefix.
const SSchemaRow kPdfA1Schemas[] = {
    {"PDF/A Identification Schema", kNsPdfAId, "pdfaid", true, kBoth, ROWS(kPdfAId1Properties), nullptr, 0},
    {"PDF/A Extension Schema Container Schema", kNsPdfAExtension, "pdfaExtension", true, kBoth,
     ROWS(kExtensionProperties), ROWS(kExtensionTypes1)},
    {"XMP Media Management Schema", "http://ns.adobe.com/xap/1.0/mm/", "xmpMM", false, kBoth,
     ROWS(kMMAdditionProperties), nullptr, 0},
};
// Needs no media management row, because parts 2 and 3 are built on set 1, where InstanceID is
// already present.
const SSchemaRow kPdfA2Schemas[] = {
    {"PDF/A Identification Schema", kNsPdfAId, "pdfaid", true, kBoth, ROWS(kPdfAId2Properties), nullptr, 0},
    {"PDF/A Extension Schema Container Schema", kNsPdfAExtension, "pdfaExtension", true, kBoth,
     ROWS(kExtensionProperties), ROWS(kExtensionTypes2)},
};

// --- Invoice schemas
const SPropertyRow kZugferdRcProperties[] = {
    {"Text", 'e', kBoth, "DocumentFileName", nullptr, nullptr, true, "name of the embedded XML invoice file"},
    {"Text", 'e', kBoth, "DocumentType", nullptr, nullptr, true, "INVOICE"},
    {"Text", 'e', kBoth, "Version", nullptr, nullptr, true, "The actual version of the ZUGFeRD data"},
    {"Text", 'e', kBoth, "ConformanceLevel", nullptr, nullptr, true,
     "The conformance level of the ZUGFeRD data"},
};
// Same names, types and categories as the table before; the descriptions differ in wording. The
// two stay separate because they belong to different namespaces.
const SPropertyRow kZugferd1Properties[] = {
    {"Text", 'e', kBoth, "DocumentFileName", nullptr, nullptr, true, "name of the embedded xml invoice file"},
    {"Text", 'e', kBoth, "DocumentType", nullptr, nullptr, true, "INVOICE"},
    {"Text", 'e', kBoth, "Version", nullptr, nullptr, true, "The actual version of the ZUGFeRD XML schema"},
    {"Text", 'e', kBoth, "ConformanceLevel", nullptr, nullptr, true,
     "The conformance level of the embedded ZUGFeRD data"},
};
// ConformanceLevel is a closed choice here, while the two earlier tables have plain Text. The
// German description contains an 'ä', so the bytes that CText receives depend on the encoding in
// which this source is saved and compiled.
const SPropertyRow kZugferd2Properties[] = {
    {"Text", 'e', kBoth, "DocumentType", nullptr, nullptr, true,
     "Der Dokumententyp, enthält bei ZUGFeRD-Rechnungen immer INVOICE"},
    {"Text", 'e', kBoth, "DocumentFileName", nullptr, nullptr, true,
     "Der Dateiname des eingebetteten Rechnungsdatendokuments;\nmuss identisch sein mit dem Wert des /F "
     "Eintrags "
     "im File Specification Dictionary.\nBei ZUGFeRD ist dieser Wert fix zugferd-invoice.xml"},
    {"Text", 'e', kBoth, "Version", nullptr, nullptr, true, "Die Version des XML-Schemas der Rechnungsdaten"},
    {"closed choice of Text", 'e', kBoth, "ConformanceLevel", nullptr, nullptr, true,
     "Das Profil der XML-Rechnungsdaten entsprechend den Vorgaben von ZUGFeRD\n(erlaubte Werte: MINIMUM, "
     "BASIC "
     "WL, BASIC, EN 16931, EXTENDED)"},
};
// Built like the table before, with English descriptions. The permitted values of ConformanceLevel
// appear only within the description text; the type says that the choice is closed but carries no
// list.
const SPropertyRow kFacturXProperties[] = {
    {"Text", 'e', kBoth, "DocumentType", nullptr, nullptr, true,
     "For Factur-X invoices, the document type always contains INVOICE."},
    {"Text", 'e', kBoth, "DocumentFileName", nullptr, nullptr, true,
     "The file name of the embedded invoice data document;\nmust be identical to the value of the F tag in "
     "the "
     "file specification dictionary.\nIn the Factur-X standard, this value is fixed as factur-x.xml."},
    {"Text", 'e', kBoth, "Version", nullptr, nullptr, true,
     "The version of the XML schema for the invoice data."},
    {"closed choice of Text", 'e', kBoth, "ConformanceLevel", nullptr, nullptr, true,
     "The XML invoice data profile in accordance with ZUGFeRD requirements\n(permitted values MINIMUM, BASIC "
     "WL, "
     "BASIC, EN 16931, EXTENDED)"},
};
// The three ZUGFeRD schemas share their name and the prefix "zf". Only the namespace tells them
// apart, so it must not be unified.
const SSchemaRow kZugferdRcSchemas[] = {{"ZUGFeRD PDFA Extension Schema", "urn:ferd:pdfa:invoice:rc#", "zf",
                                         false, kBoth, ROWS(kZugferdRcProperties), nullptr, 0}};
const SSchemaRow kZugferd1Schemas[] = {{"ZUGFeRD PDFA Extension Schema",
                                        "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#", "zf", false,
                                        kBoth, ROWS(kZugferd1Properties), nullptr, 0}};
const SSchemaRow kZugferd2Schemas[] = {{"ZUGFeRD PDFA Extension Schema",
                                        "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#", "zf", false,
                                        kBoth, ROWS(kZugferd2Properties), nullptr, 0}};
// Has its own namespace and prefix, "fx" in place of "zf", but the same four property names as the
// ZUGFeRD schemas.
const SSchemaRow kFacturXSchemas[] = {{"FACTUR-X PDFA Extension Schema",
                                       "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#", "fx", false,
                                       kBoth, ROWS(kFacturXProperties), nullptr, 0}};

// --- Recognised barcodes
const SPropertyRow kOcrProperties[] = {
    {"bag Barcode", 'i', kBoth, "Barcode", nullptr, nullptr, true, "Recognized Barcode"},
};
// Given as rows because the fields carry descriptions. Position is defined in kOcrTypes, whereas
// the only row for Dimensions is in kXmpTypes, so that type can reach this pool only through a
// parent with the general schemas.
const SFieldRow kBarcodeFields[] = {
    {"value", "Text", 0, "The textual value of the barcode."},
    {"type", "open choice of Text", 0,
     "The type of the barcode, possible values are:\nCode11, Code39, Code93, Code128, Codabar, Inter2of5, "
     "PatchCode, EAN8, UPCE, EAN13,\nUPCA, Plus2, Plus5, PDF417, DataMatrix, QRCode, Postnet, Planet, "
     "RM4SCC, "
     "AustraliaPost,\nIntelligentMail, Code39Extended, MicroQRCode, PharmaCode, UCC128, RSS14, RSSLimited,\n"
     "RSSExpanded, Indu2of5, IATA25, Matrix25, Aztec, MaxiCode, Code32"},
    {"page", "Integer", 0, "The page containing the barcode."},
    {"position", "Position", 0, "The position of the barcode on the page."},
    {"size", "Dimensions", 0, "The size of the barcode."},
};
// The unit is an open choice, so the units in the description are examples and not a limit.
const SFieldRow kPositionFields[] = {
    {"x", "Real", 0, "Horizontal position"},
    {"y", "Real", 0, "Vertical position"},
    {"unit", "open choice of Text", 0, "Unit. For example: inch, mm, pixel, pica, point"},
};
// Each of the two structures has a namespace and prefix of its own, separate from those of the
// schema. Barcode is here the name of a type; the property of the same name is a bag of it.
const STypeRow kOcrTypes[] = {
    StructRows("Barcode", kOwnBarcode, "bc", false, ROWS(kBarcodeFields),
               "A structure describing a barcode on a page."),
    StructRows("Position", kOwnPosition, "stPos", false, ROWS(kPositionFields),
               "A structure containing the position for a drawn object."),
};
const SSchemaRow kOcrSchemas[] = {{"Optical Character Recognition Schema", kOwnOcr, "ocr", false, kBoth,
                                   ROWS(kOcrProperties), ROWS(kOcrTypes)}};

// --- PDF/UA identification
const SPropertyRow kPdfUaProperties[] = {
    {"open choice of Integer", 'i', kBoth, "part", nullptr, nullptr, true,
     "Required PDF/UA version identifier"},
    {"open choice of Text", 'i', kBoth, "amd", nullptr, nullptr, true,
     "Optional PDF/UA amendment identifier"},
    {"open choice of Text", 'i', kBoth, "corr", nullptr, nullptr, true,
     "Optional PDF/UA corrigenda identifier"},
};
// The prefix is not marked as required, unlike that of the PDF/A identification schema.
const SSchemaRow kPdfUaSchemas[] = {{"PDF/UA Identification Schema", "http://www.aiim.org/pdfua/ns/id/",
                                     "pdfuaid", false, kBoth, ROWS(kPdfUaProperties), nullptr, 0}};

// --- Producer control
const SPropertyRow kPrnProperties[] = {
    {"bag Control", 'i', kBoth, "Control", nullptr, nullptr, true, "Control Data"},
};
// The order of the rows is the order in which the fields are added: value first, then key.
const SFieldRow kControlFields[] = {
    {"value", "Text", 0, "Value of the control data pair"},
    {"key", "Text", 0, "Key of the control data pair"},
};
// As with Barcode, the type and the property that holds a bag of it share the name Control but
// live in different namespaces.
const STypeRow kPrnTypes[] = {
    StructRows("Control", kOwnControl, "cd", false, ROWS(kControlFields), "A control data key value pair"),
};
const SSchemaRow kPrnSchemas[] = {
    {"Producer Control Data Schema", kOwnPrn, "prn", false, kBoth, ROWS(kPrnProperties), ROWS(kPrnTypes)}};

// ---------------------------------------------------------------------------------------
// Building

XML::CUri* Intern(XML::CUriPool* pPool, const char* szText) {
    // Most rows have no replacement namespace, so null has to pass through as null and must not
    // become a URI.
    if (!szText)
        return nullptr;
    CText text(szText);
    return pPool->Intern(text.GetData());
}

// Adds one property for each name in the row. The type, category, description and replacement are
// worked out once and are the same for all of them.
void AddProperties(CSchemaDescription* pSchema, XML::CUriPool* pUriPool, const SPropertyRow& row) {
    CText type(row.szType);
    // BuildPool adds the properties before the types, so at this point the row may name a
    // structure that the schema does not have yet, such as ResourceRef in the media management
    // table.
    CType* pType = pSchema->ParseValueType(type.GetData());
    // Also constructed when the row has no text, so CText must accept null. The call below tests
    // the row's pointer and passes null itself, which keeps "no description" distinct from a
    // converted text.
    CText description(row.szDescription);
    CText replacementName(row.szReplacementName);
    XML::CUri* pReplacementNs = Intern(pUriPool, row.szReplacementNs);
    const char* p = row.szNames;
    // For "amd corr" the first round takes the three characters "amd" and stops at the blank, the
    // second skips the blank and takes "corr" up to the terminator. An empty list adds nothing.
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* pEnd = p;
        while (*pEnd && *pEnd != ' ')
            ++pEnd;
        // False only when blanks end the list; without the test a trailing blank would add a
        // property with an empty name.
        if (pEnd > p) {
            // The name is not terminated within the list, so it is cut out into a string of its
            // own before the conversion. That temporary lives until the end of the statement, long
            // enough for CText to read it.
            CText name(BSE::CBasicString<char>(p, static_cast<size_t>(pEnd - p)).GetData());
            // Any letter other than 'e' counts as internal, so a mistyped category does not show
            // up as an error.
            pSchema->AddProperty(name.GetData(), pType, row.cCategory == 'e' ? eExternal : eInternal,
                                 row.szDescription ? description.GetData() : nullptr, 0, pReplacementNs,
                                 row.szReplacementName ? replacementName.GetData() : nullptr,
                                 row.bReplacementRequired);
        }
        p = pEnd;
    }
}

// Splits the short form "name=type;name=type" into fields. Type texts may contain blanks, as in
// "unit=open choice of Text", but no ';', because that ends the field.
void AddFieldText(CSchemaDescription* pSchema, CStructTypeDescription* pStruct, const char* szFields) {
    const char* p = szFields;
    while (*p) {
        const char* pEq = std::strchr(p, '=');
        // Text without a '=' ends the loop, and whatever follows is dropped without notice.
        if (!pEq)
            break;
        // Searched from the '=' onwards. The last field has no ';', so its end is the end of the
        // text.
        const char* pEnd = std::strchr(pEq, ';');
        if (!pEnd)
            pEnd = pEq + std::strlen(pEq);
        CText name(BSE::CBasicString<char>(p, static_cast<size_t>(pEq - p)).GetData());
        // In "w=Real;h=Real" the '=' is at 1 and the ';' at 6, so the type has 6 - 1 - 1 = 4
        // characters, starting right behind the '='.
        CText type(BSE::CBasicString<char>(pEq + 1, static_cast<size_t>(pEnd - pEq - 1)).GetData());
        pStruct->AddField(name.GetData(), pSchema->ParseValueType(type.GetData()), nullptr, 0);
        // Steps over the ';', or stays on the terminator so that the loop ends. Stepping on
        // without the test would read past the end of the text.
        p = *pEnd ? pEnd + 1 : pEnd;
    }
}

// Handles the three kinds of row in a fixed order: built-in, simple, structure. The first two
// return early, so everything from the namespace on concerns structures alone.
void AddType(CSchemaDescription* pSchema, XML::CUriPool* pUriPool, const STypeRow& row) {
    // Has to come first, since the name of a built-in row is null.
    if (row.iBuiltin >= 0) {
        pSchema->AddBuiltinType(row.iBuiltin);
        return;
    }
    CText name(row.szName);
    CText description(row.szDescription);
    // Points into the local description, which outlives the calls below. Null stays null here as
    // well.
    const unsigned short* szDescription = row.szDescription ? description.GetData() : nullptr;
    if (!row.bStructure) {
        pSchema->AddSimpleType(name.GetData(), szDescription);
        return;
    }
    // The fallback is the namespace BuildPool gave to the schema description. It is already
    // interned, so only a namespace named in the row goes through Intern.
    XML::CUri* pNs = row.szNamespace ? Intern(pUriPool, row.szNamespace) : pSchema->GetNamespaceURI();
    CText prefix(row.szPrefix);
    CStructTypeDescription* pStruct =
        pSchema->AddStructType(name.GetData(), szDescription, pNs, prefix.GetData(), row.bPrefixRequired);
    if (row.szFields)
        AddFieldText(pSchema, pStruct, row.szFields);
    // With pFields null, nFields is 0 and the loop does not run.
    for (int i = 0; i < row.nFields; ++i) {
        const SFieldRow& f = row.pFields[i];
        CText fieldName(f.szName);
        CText fieldType(f.szType);
        CText fieldDescription(f.szDescription);
        // The field types are parsed in the context of the schema. A field may name a structure
        // from a later row, as property does in kSchemaFields1.
        pStruct->AddField(fieldName.GetData(), pSchema->ParseValueType(fieldType.GetData()),
                          f.szDescription ? fieldDescription.GetData() : nullptr, f.iRequired);
    }
}

// The common builder behind all Create functions. uSet picks the rows by mask, pParent is
// optional, and bUnsealed is passed on to the pool's constructor.
CSchemaPoolPtr BuildPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent, bool bUnsealed,
                         const SSchemaRow* pSchemas, int nSchemas, unsigned uSet) {
    // Without a URI pool no namespace can be interned, so the result is an empty pointer that the
    // caller has to test for.
    if (BSE::IsNull(pUriPool))
        return CSchemaPoolPtr();
    // With a parent the URI pool is not handed to the new pool, yet the namespaces below are
    // interned in it. Callers should pass the one the parent was built with, as
    // CreatePdfASchemaPool does.
    CSchemaPoolPtr pPool = BSE::IsNull(pParent) ? new CSchemaDescriptionPool(pUriPool, bUnsealed)
                                                : new CSchemaDescriptionPool(pParent, bUnsealed);
    for (int s = 0; s < nSchemas; ++s) {
        const SSchemaRow& row = pSchemas[s];
        // One common bit is enough. For kSet0 (1) a kBoth row (3) gives 1 and stays, a kSet1 row
        // (2) gives 0 and is skipped together with all its properties and types.
        if (!(row.uSets & uSet))
            continue;
        CText name(row.szName);
        CText prefix(row.szPrefix);
        XML::CUri* pNs = Intern(pUriPool, row.szNamespace);
        BSE::CObjectPtr<CSchemaDescription> pSchema =
            new CSchemaDescription(name.GetData(), pNs, prefix.GetData(), row.bPrefixRequired);
        // Properties go in before types, so ParseValueType is given names whose types follow only
        // in the next loop.
        for (int i = 0; i < row.nProperties; ++i)
            if (row.pProperties[i].uSets & uSet)
                AddProperties(pSchema, pUriPool, row.pProperties[i]);
        for (int i = 0; i < row.nTypes; ++i)
            if (row.pTypes[i].uSets & uSet)
                AddType(pSchema, pUriPool, row.pTypes[i]);
        // The description enters the pool only after its properties and types are complete.
        pPool->AddSchema(pNs, pSchema);
    }
    return pPool;
}

} // namespace

// The general schemas for part 1: ten of the thirteen, without Label, Rating, InstanceID and the
// other kSet1 rows.
CSchemaPoolPtr CreateXmpSchemaPool0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                    bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kGeneralSchemas), kSet0);
}
// The general schemas for parts 2 and 3: all thirteen, but without MakerNote and with
// SupplementalCategories as a bag.
CSchemaPoolPtr CreateXmpSchemaPool1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                    bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kGeneralSchemas), kSet1);
}
// Passes kBoth, which matches any row with a mask other than 0. The tables apart from the general
// ones are thus taken whole, here and in the functions below.
CSchemaPoolPtr CreatePdfA1SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kPdfA1Schemas), kBoth);
}
CSchemaPoolPtr CreatePdfA2SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kPdfA2Schemas), kBoth);
}
// Uses the same table as part 2, so an edit to kPdfA2Schemas changes both parts. A difference
// between them would need a table of its own.
CSchemaPoolPtr CreatePdfA3SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kPdfA2Schemas), kBoth);
}
// This and the next three functions each build a pool with a single invoice schema. They are
// separate because the namespaces differ between the versions of the format.
CSchemaPoolPtr CreateZugferdRcSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                         bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kZugferdRcSchemas), kBoth);
}
CSchemaPoolPtr CreateZugferd1SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                        bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kZugferd1Schemas), kBoth);
}
CSchemaPoolPtr CreateZugferd2SchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                        bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kZugferd2Schemas), kBoth);
}
CSchemaPoolPtr CreateFacturXSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                       bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kFacturXSchemas), kBoth);
}
// The barcode size uses Dimensions, which this table does not define; pParent is the way to bring
// in a pool that does.
CSchemaPoolPtr CreateOcrSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent, bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kOcrSchemas), kBoth);
}
CSchemaPoolPtr CreatePdfUaSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                     bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kPdfUaSchemas), kBoth);
}
// The table brings its own Control structure, whose fields are plain Text, so no structure from
// the general schemas is involved.
CSchemaPoolPtr CreateProducerControlSchemaPool(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                               bool bUnsealed) {
    return BuildPool(pUriPool, pParent, bUnsealed, ROWS(kPrnSchemas), kBoth);
}

// Returns the upper of two pools. The general pool beneath it is created with bUnsealed false, the
// PDF/A pool with true. A null URI pool leads to an empty result for every part, because BuildPool
// tests it at both levels.
CSchemaPoolPtr CreatePdfASchemaPool(XML::CUriPool* pUriPool, int iPart) {
    switch (iPart) {
    case 1: {
        // The base must fit the part: set 0 lacks InstanceID, and only the table for part 1 adds
        // it. The local reference ends with the return, so from then on the upper pool has to keep
        // its parent itself.
        CSchemaPoolPtr pBase = CreateXmpSchemaPool0(pUriPool, nullptr, false);
        return CreatePdfA1SchemaPool(pUriPool, pBase, true);
    }
    case 2: {
        // Set 1 already contains InstanceID, the property that part 1 has to add separately.
        CSchemaPoolPtr pBase = CreateXmpSchemaPool1(pUriPool, nullptr, false);
        return CreatePdfA2SchemaPool(pUriPool, pBase, true);
    }
    case 3: {
        CSchemaPoolPtr pBase = CreateXmpSchemaPool1(pUriPool, nullptr, false);
        return CreatePdfA3SchemaPool(pUriPool, pBase, true);
    }
    default:
        // A part outside 1 to 3, such as 0 or 4, gives an empty pointer and not a default pool.
        return CSchemaPoolPtr();
    }
}

} // namespace XMP
