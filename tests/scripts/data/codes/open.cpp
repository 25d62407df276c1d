// 0x80410101 may stand in a comment.
int Open() { return 0x80410101; }
