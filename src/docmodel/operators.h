// The content operators by code (23 plus the index in the sorted keyword table) with their
// categories, shared by the parsers of this library.
#pragma once

namespace PDFDOC {

enum EOperatorCode {
    eOpQuote = 23, eOpDoubleQuote, eOpB, eOpBStar, eOpBDC, eOpBI, eOpBMC, eOpBT, eOpBX, eOpCS, eOpDo, eOpDP,
    eOpEI, eOpEMC, eOpET, eOpEX, eOpF, eOpG, eOpI, eOpID, eOpJ, eOpK, eOpM, eOpMP, eOpQ, eOpRG, eOpS, eOpSC,
    eOpSCN, eOpTStar, eOpTD, eOpTJ, eOpTL, eOpTc, eOpTd, eOpTf, eOpTj, eOpTm, eOpTr, eOpTs, eOpTw, eOpTz,
    eOpWStar, eOpW, eOpb, eOpbStar, eOpc, eOpcm, eOpcs, eOpd, eOpd0, eOpd1, eOpf, eOpfStar, eOpg, eOpgs, eOph,
    eOpi, eOpj, eOpk, eOpl, eOpm, eOpn, eOpq, eOpre, eOprg, eOpri, eOprl, eOps, eOpsc, eOpscn, eOpsh, eOpv,
    eOpw, eOpy,
};

// 0 general graphics state, 1 special graphics state, 2 path construction, 3 path painting,
// 4 clipping, 5 text objects, 6 text state, 7 text positioning, 8 text showing, 9 Type 3
// glyph metrics, 10 colour, 11 shading, 12 inline images, 13 XObjects, 14 marked content,
// 15 compatibility; -1 for a code outside the table.
inline int GetOperatorCategory(int nCode) {
    static const signed char kCategories[75] = {
        8, 8, 3, 3, 14, 12, 14, 5, 15, 10, 13, 14, 12, 14, 5, 15, 3, 10, 0,  12, 0,  10, 0, 14, 1,
        10, 3, 10, 10, 7, 7, 8, 6, 6, 7, 6, 8, 7, 6, 6, 6, 6, 4, 4, 3, 3, 2, 1, 10, 0, 9, 9, 3, 3, 10,
        0, 2, 0, 0, 10, 2, 2, 3, 1, 2, 10, 0, 0, 3, 10, 10, 11, 2, 0, 2,
    };
    return nCode >= eOpQuote && nCode <= eOpy ? kCategories[nCode - eOpQuote] : -1;
}

} // namespace PDFDOC
