# Lines in a test JVM's output that fail the test: -Xcheck:jni's reports, a fatal error,
# and any warning of the JVM itself ("WARNING: ..." lines, "... VM warning: ...").
# shellcheck shell=sh
JVM_FAULTS='WARNING in native method|JNI local refs|FATAL ERROR|^WARNING: |VM warning'
