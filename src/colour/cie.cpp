/*
 * Reads the CalGray, CalRGB and Lab colour spaces of a document and decodes their 8-bit samples.
 * Each constructor takes the numbers from the dictionary in its array and then passes some of them
 * to the colour management system to create a profile, so the reading has to come first. The
 * getters hand out the numbers read. Reading a number and telling whether two objects are the same
 * are free functions outside the classes.
 */
#include "colour/cie.h"

namespace PDF {

namespace {

DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

bool IsNumber(const CObjectPtr& p) { return p && (p->IsInteger() || p->IsReal()); }

// n elements of an array entry into the values; a missing element counts as 0. An entry that is
// not an array leaves the values unchanged.
void ReadNumbers(CObject* pDict, const char* szKey, double* pValues, int n, int nFirst = 0) {
    CObjectPtr pArray = pDict ? (*pDict)[szKey] : CObjectPtr();
    if (!pArray || !pArray->IsArray())
        return;
    for (int i = 0; i < n; ++i)
        pValues[i] = ReadColorNumber(pArray[nFirst + i]);
}

// The parameters are the second element of the array, after the family name. Anything but a
// dictionary there counts as none, and the constructors then keep their starting values.
CObjectPtr Dictionary(CObject* pArray) {
    CObjectPtr pDict = pArray && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
    return pDict && pDict->IsDictionary() ? pDict : CObjectPtr();
}

// The target needs room for n values, which is 9 for a matrix.
void Fill(DOC::CColorValue& out, const double* p, int n) {
    for (int i = 0; i < n; ++i)
        out.m_aComponents[i] = p[i];
    out.m_nCount = n;
}

} // namespace

double ReadColorNumber(const CObjectPtr& pObject) { return IsNumber(pObject) ? pObject->GetRealValue() : 0.0; }

bool IsSameColorObject(PDF::CObject* pElement, PDF::CObject* pDefinition) {
    if (!pElement || !pDefinition)
        return false;
    if (pElement == pDefinition)
        return true;
    // Lets two separate objects for one indirect object count as the same. Object numbers are
    // unique only within a file, hence the file test; direct objects match only by address.
    return pElement->IsIndirect() && pDefinition->IsIndirect() &&
           pElement->GetObjNumber() == pDefinition->GetObjNumber() && pElement->GetFile() == pDefinition->GetFile();
}

// --- CalGray ---

CCalGrayColorSpace::CCalGrayColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    if (CObjectPtr pDict = Dictionary(pArray)) {
        ReadNumbers(pDict.Get(), "WhitePoint", m_aWhite, 3);
        ReadNumbers(pDict.Get(), "BlackPoint", m_aBlack, 3);
        // A single number here, not an array of three as in CalRGB; anything else leaves the gamma
        // as it was.
        CObjectPtr pGamma = pDict["Gamma"];
        if (IsNumber(pGamma))
            m_dGamma = pGamma->GetRealValue();
    }
    // The black point is read for its getter and takes no part in the profile. Without a colour
    // management system no profile is created here.
    if (m_pCMS)
        m_pProfile = m_pCMS->CreateCalGrayProfile(m_aWhite, m_dGamma);
    m_nSampleFormat = DOC::ePixelGray;
}

void CCalGrayColorSpace::GetWhitePoint(DOC::CColorValue& out) { Fill(out, m_aWhite, 3); }
void CCalGrayColorSpace::GetBlackPoint(DOC::CColorValue& out) { Fill(out, m_aBlack, 3); }
void CCalGrayColorSpace::GetGamma(DOC::CColorValue& out) { Fill(out, &m_dGamma, 1); }

bool CCalGrayColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    // A byte from 0 to 255 becomes 0 to 1, so 51 gives 0.2.
    out.m_aComponents[0] = pSample[0] / 255.0;
    out.m_nCount = 1;
    return true;
}

// --- CalRGB ---

CCalRGBColorSpace::CCalRGBColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    if (CObjectPtr pDict = Dictionary(pArray)) {
        ReadNumbers(pDict.Get(), "WhitePoint", m_aWhite, 3);
        ReadNumbers(pDict.Get(), "BlackPoint", m_aBlack, 3);
        ReadNumbers(pDict.Get(), "Gamma", m_aGamma, 3);
        ReadNumbers(pDict.Get(), "Matrix", m_aMatrix, 9);
    }
    if (m_pCMS)
        m_pProfile = m_pCMS->CreateCalRGBProfile(m_aWhite, m_aMatrix, m_aGamma);
    m_nSampleFormat = DOC::ePixelRGB;
}

const char* CCalRGBColorSpace::GetComponentName(int nIndex) {
    static const char* const kNames[3] = {"Red", "Green", "Blue"};
    return nIndex >= 0 && nIndex < 3 ? kNames[nIndex] : nullptr;
}

void CCalRGBColorSpace::GetWhitePoint(DOC::CColorValue& out) { Fill(out, m_aWhite, 3); }
void CCalRGBColorSpace::GetBlackPoint(DOC::CColorValue& out) { Fill(out, m_aBlack, 3); }
void CCalRGBColorSpace::GetGamma(DOC::CColorValue& out) { Fill(out, m_aGamma, 3); }
void CCalRGBColorSpace::GetMatrix(DOC::CColorValue& out) { Fill(out, m_aMatrix, 9); }

bool CCalRGBColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    for (int i = 0; i < 3; ++i)
        out.m_aComponents[i] = pSample[i] / 255.0;
    out.m_nCount = 3;
    return true;
}

// --- Lab ---

CLabColorSpace::CLabColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    // Lowest and highest value in pairs for L*, a* and b*. The last four hold when the dictionary
    // has no Range; a Range of -128 127 -128 127 replaces just those.
    double range[6] = {0, 100, -100, 100, -100, 100};
    if (CObjectPtr pDict = Dictionary(pArray)) {
        ReadNumbers(pDict.Get(), "WhitePoint", m_aWhite, 3);
        ReadNumbers(pDict.Get(), "BlackPoint", m_aBlack, 3);
        // Only a* and b* have a range of their own; L* stays 0 to 100.
        ReadNumbers(pDict.Get(), "Range", range + 2, 4);
    }
    // Done with or without a dictionary, because DecodeSample takes its limits from this range.
    SetRange(range, 6);
    if (m_pCMS)
        m_pProfile = m_pCMS->CreateLabProfile(m_aWhite);
    m_nSampleFormat = DOC::ePixelLab;
}

const char* CLabColorSpace::GetComponentName(int nIndex) {
    static const char* const kNames[3] = {"L*", "a*", "b*"};
    return nIndex >= 0 && nIndex < 3 ? kNames[nIndex] : nullptr;
}

void CLabColorSpace::GetWhitePoint(DOC::CColorValue& out) { Fill(out, m_aWhite, 3); }
void CLabColorSpace::GetBlackPoint(DOC::CColorValue& out) { Fill(out, m_aBlack, 3); }

bool CLabColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    const double* r = GetRange();
    out.m_aComponents[0] = pSample[0] * 100.0 / 255.0;
    // Maps 0 to 255 linearly onto the range of a*: for -100 to 100, sample 51 gives 51 * 200 / 255
    // - 100 = -60. The next line does the same for b* with its own pair.
    out.m_aComponents[1] = pSample[1] * (r[3] - r[2]) / 255.0 + r[2];
    out.m_aComponents[2] = pSample[2] * (r[5] - r[4]) / 255.0 + r[4];
    out.m_nCount = 3;
    return true;
}

} // namespace PDF
