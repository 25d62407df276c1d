// The functions of the PDF-backed document model: read-only views over the parsed PDF-level
// functions (sampled, exponential, stitching, calculator and arrays of functions). Each view
// owns its PDF-level function; stitching and array functions hold their members as model
// functions.
#pragma once

#include <memory>

#include "base/array.h"
#include "colour/function.h"
#include "docmodel/interfaces/interfaces.h"

namespace PDFDOC {

// The decoded data of a stream object from its start (the caller takes the first reference),
// or null.
BSE::IBasicStream<unsigned char>* DecodedFromStart(PDF::CObject* pObject);

class CFunction : public BSE::CObject, public virtual DOC::IFunction {
public:
    // Takes over the PDF-level function.
    explicit CFunction(PDF::CFunction* pFunction) : m_pFunction(pFunction) {}
    bool IsValid() const override { return m_pFunction != nullptr; }

    int GetDomain(double* pLower, int nLower, double* pUpper, int nUpper) override;
    int GetRange(double* pLower, int nLower, double* pUpper, int nUpper) override;
    bool Flush() override;

    PDF::CFunction* GetPdfFunction() const { return m_pFunction.get(); }
    // The PDF function object (dictionary, stream or array), or null.
    PDF::CObject* GetPdfObject() const { return m_pFunction ? m_pFunction->GetObject() : nullptr; }

    // The model function behind an interface of this model, or null.
    static CFunction* From(DOC::IFunction* p) { return dynamic_cast<CFunction*>(p); }

protected:
    ~CFunction() override = default;
    // Copies min(count, available) pairs of a pair array into the two arrays; answers nPairs.
    static int CopyPairs(const double* pPairs, int nPairs, double* pLower, int nLower, double* pUpper, int nUpper);
    static int CopyMembers(const BSE::CIObjectArray& members, BSE::CIObjectArray& out);

    std::unique_ptr<PDF::CFunction> m_pFunction;
};

class CSampledFunction : public CFunction, public DOC::ISampledFunction {
public:
    explicit CSampledFunction(PDF::CType0Function* p) : CFunction(p) {}
    int GetSize(int* pSize, int nCount) override;
    int GetBitsPerSample() override;
    int GetOrder() override;
    int GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) override;
    int GetDecode(double* pLower, int nLower, double* pUpper, int nUpper) override;
    BSE::IBasicStream<unsigned char>* GetSampleStream() override;

private:
    PDF::CType0Function* Get() const { return static_cast<PDF::CType0Function*>(m_pFunction.get()); }
};

class CExponentialFunction : public CFunction, public DOC::IExponentialFunction {
public:
    explicit CExponentialFunction(PDF::CType2Function* p) : CFunction(p) {}
    int GetC0C1(double* pC0, int nC0, double* pC1, int nC1) override;
    double GetN() override;

private:
    PDF::CType2Function* Get() const { return static_cast<PDF::CType2Function*>(m_pFunction.get()); }
};

class CStitchingFunction : public CFunction, public DOC::IStitchingFunction {
public:
    // The members in the order of the Functions array (null where one could not be read).
    CStitchingFunction(PDF::CType3Function* p, BSE::CIObjectArray&& members)
        : CFunction(p), m_members(std::move(members)) {}
    int GetFunctions(BSE::CIObjectArray& functions) override { return CopyMembers(m_members, functions); }
    int GetBounds(double* pBounds, int nCount) override;
    int GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) override;

protected:
    ~CStitchingFunction() override { m_members.RemoveAll(); }

private:
    PDF::CType3Function* Get() const { return static_cast<PDF::CType3Function*>(m_pFunction.get()); }
    BSE::CIObjectArray m_members;
};

class CPostScriptFunction : public CFunction, public DOC::IPostScriptFunction {
public:
    explicit CPostScriptFunction(PDF::CType4Function* p) : CFunction(p) {}
    BSE::IBasicStream<unsigned char>* GetProgram() override;
};

class CArrayFunction : public CFunction, public DOC::IArrayFunction {
public:
    CArrayFunction(PDF::CFunctionArray* p, BSE::CIObjectArray&& members)
        : CFunction(p), m_members(std::move(members)) {}
    int GetFunctions(BSE::CIObjectArray& functions) override { return CopyMembers(m_members, functions); }

protected:
    ~CArrayFunction() override { m_members.RemoveAll(); }

private:
    BSE::CIObjectArray m_members;
};

} // namespace PDFDOC
