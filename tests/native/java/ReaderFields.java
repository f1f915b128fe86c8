/** One field of every kind the toolkit reads; the native tests set them through JNI. */
public final class ReaderFields {
    public short s;
    public int i;
    public long j;
    public boolean z;
    public Object o;
    public String str;
    public int[] ints;
    public short[] shorts;
    public boolean[] bools;
    public Integer boxed;

    public ReaderFields() {
    }
}
