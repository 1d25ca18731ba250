// The parent project's own program, built with the parent's own flags.
int main()
{
    return 0;
}
