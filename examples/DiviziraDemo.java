import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;

/** Shows the library at work through DIVizira, as an application calls it. */
public final class DiviziraDemo {
    private DiviziraDemo() {
    }

    public static void main(String[] args) throws Exception {
        System.out.println("libdivizira " + DIVizira.version());
        DIVizira.logMessage("demo: hello from Java\n");
    }
}
