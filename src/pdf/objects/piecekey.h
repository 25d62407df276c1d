// The key under which this system keeps its own data in a catalog's PieceInfo dictionary
// ("Corvane AG", with its blank, compared case-sensitively). The stamper writes its private
// stamp data there; the typed schema and the renderer read it. One constant for all of them.
#pragma once

namespace PDF {

inline constexpr char kPieceInfoKey[] = "Corvane AG";

}  // namespace PDF
