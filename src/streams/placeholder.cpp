// streams library: filled by the stream classes
