// Depth only: the rasteriser keeps the depth, there is no colour to write.
void main() {}
