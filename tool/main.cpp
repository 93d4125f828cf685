// kavrex: the command-line driver comes with the driver work.
int main() { return 2; }
