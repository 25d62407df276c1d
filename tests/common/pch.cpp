// Builds the test programs' precompiled header (tests/common/pch.h); holds no code.
