// An empty program: the link checks link one library into it whole.
int main() { return 0; }
