// Test-only target of the construction toolkit: constructors that record or throw, int
// and Object fields, and int methods.
public class BuilderTarget {
    public boolean flag;
    public int a;
    public int b;
    public int c;
    public int count;
    public Object thing;
    public String name;

    public BuilderTarget() {
    }

    public BuilderTarget(boolean flag, int a, int b, int c) {
        this.flag = flag;
        this.a = a;
        this.b = b;
        this.c = c;
    }

    /** Throws for every call: a constructor whose object is never made. */
    public BuilderTarget(String reason) {
        throw new IllegalStateException(reason);
    }

    public int seven() {
        return 7;
    }

    public int add(int x, int y) {
        return x + y;
    }

    public int fail() {
        throw new IllegalStateException("fail called");
    }
}
