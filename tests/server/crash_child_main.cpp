// The crash child's entry; the program itself lives in the library with the kit (crash_child.cpp).
int crashChildMain(int argc, char **argv);

int main(int argc, char **argv)
{
    return crashChildMain(argc, argv);
}
