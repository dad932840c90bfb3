<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>Nimbra</name>
    <message>
        <source>Invalid Request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something Missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid encrypted id provided</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reference parameter cannot be empty. Please, provide a unique reference.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please make sure that provided country code is valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid base url, please make sure you have entered correct base url.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consent text may not be less than 6 and greater than 100 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The presenting view controller is already presenting a screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading please wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid auth type , please make sure you have entered correct auth type.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something is missing, please make sure you have entered client id , secret key and auth type.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something is missing, please make sure you have entered access token.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documents (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gallery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Picker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have exceeds maximum file picking limit, which is %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have picked more than 5MB item which is removed from your picking list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select one option, this is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field is require please select btween range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Submit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total size of all the files must be less then 100 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field is required please, select one of the items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field is required, please select one of the option.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field is required please fill.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field may not be greater than 100 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field must contain a valid float</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text field is must valid email.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field must be at least 10 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This field may not be greater than 500 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter something...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select country</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select country, this field is required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It looks like your privacy settings are preventing us from accessing your camera to record proof. You can fix this by doing the following:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Touch the Go button below to open the Settings app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Turn the Camera on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Open this app and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Close this app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Open the Settings app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Scroll to the bottom and select this app in the list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Turn the Camera on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5. Open this app and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Access Needed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>camera instructions&apos; title: %1 what they are for (the document, the selfie), %2 the word for instructions</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Los Angeles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© Powered By</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Male</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Female</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Others</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Characters must be greater than 5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nimbra Pro acknowledges your right to request access or erasure of your data. You may review our Privacy Policyor contact us at</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Internet Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure your device is connected to the internet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VERIFICATION DECLINED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your request has been cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AWAITING VERIFICATION STATUS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thank you for completing the KYC process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proceed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something went wrong, please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movies (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures and movies (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>20 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slow or no internet connection found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure your device is connected to the internet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© Powered by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Verification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to cancel the verification process?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <comment>the not-applicable switch&apos;s caption: about 20 points wide</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file that is not a readable PDF was removed from your picking list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PDF too large to open was removed from your picking list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PDF could not be checked just now and was removed from your picking list. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page is too large to show.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your consent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes, cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page could not be shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is a PDF too large to open and cannot be sent. Please remove it and pick another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not a readable PDF and cannot be sent. Please remove it and pick another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” could not be checked just now. Please try again.</source>
        <translation></translation>
    </message>
    <message>
        <source>VERIFICATION ACCEPTED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VERIFICATION TIMED OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOMETHING WENT WRONG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SLOW OR NO INTERNET CONNECTION FOUND</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INVALID REQUEST</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
