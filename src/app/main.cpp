// Process entry: not built yet.
int main() { return 1; }
