// vorn: the program's entry. Everything but this lives in the libraries.
int main() { return 0; }
