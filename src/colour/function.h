// PDF functions: sampled (FunctionType 0), exponential (2), stitching (3), PostScript
// calculator (4) and arrays of functions evaluated side by side.
//
// A function maps m inputs to n outputs. Every input is clipped to its domain pair and, where
// the kind does so, every output to its range pair; a value v is clipped to (lo, hi) as
// max(lo, min(v, hi)), which gives lo when lo > hi and for NaN.
//
// Functions are plain classes (not reference counted): whoever calls CFunction::Create owns the
// result and deletes it; a function owns its sub-functions and its calculator. One function
// object serves one evaluation at a time.
//
// Hostile definitions are bounded: at most 31 domain and 31 range pairs (more fail creation),
// at most 32 outputs of an exponential function, sub-functions nested at most kMaxDepth deep
// (an indirect cycle fails creation) and at most kMaxFunctions functions in one tree, sample
// tables of at most kMaxSamples values, at most kMaxFunctions stitched functions. A sampled
// function needs a Size entry of at least 1 for each input and a BitsPerSample of 1, 2, 4, 8,
// 12, 16, 24 or 32; an exponential, stitching or sampled function needs at least one input.
//
// Function arrays take dictionaries and streams (sampled and calculator functions) alike.
// A sub-function that writes more outputs than its stitching function or function array has
// room for writes only those that fit; EvaluateSamples clamps its bytes to 0..255.
//
// Messages go to the tracer only (components "PDF Function" and "PDF Functions").
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/objects/object.h"

namespace PDF {

class CCalculator;

class CFunction {
public:
    static constexpr int kMaxPairs = 32;
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxFunctions = 1024;
    static constexpr int64_t kMaxSamples = int64_t(1) << 22;

    // A new function from a dictionary, stream or array (direct or indirect), or null.
    static CFunction* Create(CObject* pObject);
    // Whether a function can be made from the object with nIn inputs and, when nOut >= 0, nOut
    // outputs.
    static bool Fits(CObject* pObject, int nIn, int nOut);

    virtual ~CFunction();
    CFunction(const CFunction&) = delete;
    CFunction& operator=(const CFunction&) = delete;

    // Reads m inputs and writes n outputs.
    virtual void Evaluate(const double* pInputs, double* pOutputs) = 0;

    // Converts nPixels pixels of m input bytes (function arrays: one byte) into n output
    // bytes. Input byte b of component j becomes b x (max_j - min_j) / 255 + min_j by the
    // decode pairs; output y_j becomes trunc((y_j - min_j) / (max_j - min_j) x 255) by the
    // encode pairs, clamped to 0..255. Bad lists trace "Invalid decode or encode range." and
    // write nothing.
    virtual void EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                                 const double* pEncode, int nEncode, int nPixels);

    int GetInputCount() const { return m_nInputs; }
    int GetOutputCount() const { return m_nOutputs; }
    double GetDomainMin(int i) const { return m_aDomain[2 * i]; }
    double GetDomainMax(int i) const { return m_aDomain[2 * i + 1]; }
    double GetRangeMin(int i) const { return m_aRange[2 * i]; }
    double GetRangeMax(int i) const { return m_aRange[2 * i + 1]; }
    // The PDF object the function was made from (null for a function array made by hand).
    CObject* GetObject() const { return m_pObject.Get(); }

    static double Clip(double v, double lo, double hi) {
        const double w = hi < v ? hi : v;
        return lo < w ? w : lo;
    }

protected:
    // What creation of one tree has used so far.
    struct SBudget {
        int m_nFunctions = 0;
        int64_t m_nSamples = 0;
    };

    explicit CFunction(CObject* pObject);
    // Reads Domain and Range; false with more than 31 pairs in either.
    bool ReadCommon();
    // The decode doubles that EvaluateSamples needs at least (sampled and calculator
    // functions: 2m; others: 2).
    virtual int GetRequiredDecodeCount() const { return 2; }

    static CFunction* Create(CObject* pObject, int nDepth, SBudget& budget);

    CObjectPtr m_pObject;
    int m_nInputs = 1;
    int m_nOutputs = 1;
    double m_aDomain[2 * kMaxPairs];
    double m_aRange[2 * kMaxPairs];

    friend class CType3Function;
    friend class CFunctionArray;
};

class CType0Function : public CFunction {
public:
    explicit CType0Function(CObject* pObject) : CFunction(pObject) {}
    // Reads the definition and the sample table; false when the definition is unusable.
    bool Init(SBudget& budget);
    void Evaluate(const double* pInputs, double* pOutputs) override;

    // The definition as read, defaults filled in: m Size values, m Encode and n Decode pairs.
    const int* GetSize() const { return m_aSize; }
    int GetBitsPerSample() const { return m_nBitsPerSample; }
    const double* GetEncode() const { return m_aEncode; }
    const double* GetDecode() const { return m_aDecode; }

protected:
    int GetRequiredDecodeCount() const override { return 2 * m_nInputs; }

private:
    int m_aSize[kMaxPairs] = {};
    double m_aEncode[2 * kMaxPairs];
    double m_aDecode[2 * kMaxPairs];
    int m_nBitsPerSample = 8;
    std::vector<double> m_samples;
};

class CType2Function : public CFunction {
public:
    explicit CType2Function(CObject* pObject) : CFunction(pObject) {}
    bool Init();
    void Evaluate(const double* pInputs, double* pOutputs) override;

    // n values each, defaults filled in.
    const double* GetC0() const { return m_aC0; }
    const double* GetC1() const { return m_aC1; }
    double GetN() const { return m_dN; }

private:
    double m_aC0[kMaxPairs];
    double m_aC1[kMaxPairs];
    double m_dN = 0;
};

class CType3Function : public CFunction {
public:
    explicit CType3Function(CObject* pObject) : CFunction(pObject) {}
    ~CType3Function() override;
    bool Init(int nDepth, SBudget& budget);
    void Evaluate(const double* pInputs, double* pOutputs) override;

    // k sub-functions (null where an entry could not be read), k + 1 bounds (the Domain ends
    // around the Bounds) and k Encode pairs.
    int GetFunctionCount() const { return static_cast<int>(m_functions.size()); }
    CFunction* GetFunction(int i) const { return m_functions[static_cast<size_t>(i)]; }
    const std::vector<double>& GetBounds() const { return m_bounds; }
    const std::vector<double>& GetEncode() const { return m_encode; }

private:
    // The interval that holds x (already clipped), or -1.
    int FindInterval(double x) const;

    std::vector<CFunction*> m_functions;
    std::vector<double> m_bounds;
    std::vector<double> m_encode;
};

class CType4Function : public CFunction {
public:
    explicit CType4Function(CObject* pObject) : CFunction(pObject) {}
    ~CType4Function() override;
    bool Init();
    void Evaluate(const double* pInputs, double* pOutputs) override;

protected:
    int GetRequiredDecodeCount() const override { return 2 * m_nInputs; }

private:
    CCalculator* m_pCalculator = nullptr;
};

class CFunctionArray : public CFunction {
public:
    explicit CFunctionArray(CObject* pObject) : CFunction(pObject) {}
    ~CFunctionArray() override;
    bool Init(int nDepth, SBudget& budget);
    void Evaluate(const double* pInputs, double* pOutputs) override;
    // One input byte per pixel; element i writes output byte i with encode pair i. An
    // element of more inputs sees the byte as input 0 and 0 for the others.
    void EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                         const double* pEncode, int nEncode, int nPixels) override;

    int GetFunctionCount() const { return static_cast<int>(m_functions.size()); }
    CFunction* GetFunction(int i) const { return m_functions[static_cast<size_t>(i)]; }

private:
    std::vector<CFunction*> m_functions;
};

} // namespace PDF
