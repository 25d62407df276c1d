// The object the libraries' precompiled header is built with.
